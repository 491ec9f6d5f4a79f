import type { ComponentChildren } from 'preact';
import { useId, useState } from 'preact/hooks';
import { Button } from '../controls/button';
import { Icon, type IconName } from '../controls/icon';
import { useStudio } from '../shell/context';
import { LINKS, openLink } from '../shell/links';

interface Question {
  icon: IconName;
  q: string;
  a: () => ComponentChildren;
}

const Steps = ({ children }: { children: ComponentChildren }) => <ol class="help-steps">{children}</ol>;

function ConnectNow() {
  const { store } = useStudio();
  return (
    <Button kind="soft" icon="wifi" onClick={() => store.setUi({ view: 'screens', modal: { type: 'addScreen' } })}>
      Connect a screen now
    </Button>
  );
}

const QUESTIONS: Question[] = [
  {
    icon: 'bolt',
    q: 'Start here: three steps',
    a: () => (
      <Steps>
        <li><b>Make a show.</b> A show is the set of pictures and videos your screen plays, one after the other, over and over. Press <b>Make a new show</b> under <b>My shows</b> and answer three quick questions.</li>
        <li><b>Make it yours.</b> Add your own pictures or videos, or use a ready-made slide and type your own words over ours. Click a slide at the bottom of the window to change it.</li>
        <li><b>Put it on your screen.</b> Press the orange button. Studio shows you how: with a memory card or USB stick, or over the internet.</li>
      </Steps>
    ),
  },
  {
    icon: 'stick',
    q: 'Putting a show on the screen with a memory card or USB stick',
    a: () => (
      <Steps>
        <li>Plug a memory card or USB stick into this computer. Studio notices it and asks which show to copy.</li>
        <li>Press <b>Copy the show onto it</b> and wait until Studio says <b>Ready to take to your screen</b>. It checks every file, so this can take a minute.</li>
        <li>Make it safe to take out the way Studio shows you, then pull the card or stick out of this computer.</li>
        <li>Plug it into the screen. The screen copies the show and starts playing it by itself.</li>
        <li>You can take the card out again once the show plays, or leave it in the screen. To change the show later, do the same again.</li>
      </Steps>
    ),
  },
  {
    icon: 'wifi',
    q: 'Sending a show over the internet',
    a: () => (
      <>
        <Steps>
          <li>Turn the screen on while it is connected to the internet. It shows <b>Connect this screen</b> and a short code.</li>
          <li>Here in Studio, open <b>My screens</b>, press <b>Connect a screen</b> and type the code.</li>
          <li>Open your show, press the orange button and choose <b>Over the internet</b>.</li>
        </Steps>
        <p>The screen picks up a new show by itself, usually within a few seconds. This computer does not have to stay on.</p>
        <ConnectNow />
      </>
    ),
  },
  {
    icon: 'text',
    q: 'Changing the words on a ready-made slide',
    a: () => (
      <p>Click the slide at the bottom of the window. Then click the words on the big slide and type your own. To make the words bigger or smaller, or to change their colour, look on the right side of the window.</p>
    ),
  },
  {
    icon: 'image',
    q: 'Which pictures and videos can I use?',
    a: () => (
      <p>Photos from a phone or camera, pictures saved from your computer, videos, and PDF files (each page becomes a slide). Studio makes them the right size for your screen by itself. Very long or very large videos take a little while to get ready.</p>
    ),
  },
  {
    icon: 'clock',
    q: 'Showing a slide only at certain times',
    a: () => (
      <p>Click the slide, then on the right find <b>When it shows</b> and choose <b>Only at certain times</b>. Pick the days, the hours or the dates. Outside those times the screen simply skips the slide.</p>
    ),
  },
  {
    icon: 'msg',
    q: 'Putting a quick message on the screen',
    a: () => (
      <p>For a screen connected over the internet: open <b>My screens</b> and press <b>Write a message</b>. Type your words and choose how long they stay. They appear along the bottom of the screen, on top of the show, and the show keeps playing.</p>
    ),
  },
  {
    icon: 'warn',
    q: 'My screen does not show the new show',
    a: () => (
      <>
        <p><b>With a card or stick:</b> make sure Studio said <b>Ready to take to your screen</b>, and make it safe to take out before you pull it out. Then plug it into the screen again and wait a minute while the screen copies it.</p>
        <p><b>Over the internet:</b> the screen needs the internet too. Open <b>My screens</b> and look at what it says next to your screen. A screen that was off picks up the show when it comes back on.</p>
        <p><b>A card is still plugged into the screen:</b> the screen plays what is on the card. Take the card out, or put the new show on that card.</p>
      </>
    ),
  },
  {
    icon: 'screen',
    q: 'The picture is sideways or does not fill the screen',
    a: () => (
      <>
        <p><b>Sideways:</b> open your show, choose <b>Whole show</b> on the right and open <b>More options: night hours, sideways picture, staff code</b>. Under <b>If the picture comes out sideways on the screen</b>, try <b>Quarter</b>, then put the show on the screen again. Try <b>3 quarters</b> if it now lies the other way.</p>
        <p><b>Black bars:</b> your show is made for a tall screen and the screen is wide, or the other way round. Make a new show and choose the shape that matches your screen. For videos, choose <b>Whole show</b> on the right and, under <b>Videos</b>, choose <b>Fill the screen</b>.</p>
      </>
    ),
  },
  {
    icon: 'folder',
    q: 'Are my shows safe? Do I need an account?',
    a: () => (
      <p>No account, no sign-up, no fee. Your shows stay on this computer, and Studio saves every change by itself as you go. Only shows that you send over the internet leave this computer, and only to your own screens.</p>
    ),
  },
];

function Answer({ q, open, onToggle }: { q: Question; open: boolean; onToggle: () => void }) {
  const id = useId();
  return (
    <div class={open ? 'help-q open' : 'help-q'}>
      <h2 class="help-q-head">
        <button type="button" aria-expanded={open ? 'true' : 'false'} aria-controls={id} onClick={onToggle}>
          <span class="help-q-icon"><Icon name={q.icon} size={20} /></span>
          <span class="help-q-text">{q.q}</span>
          <Icon name="chev" size={18} class="help-chev" />
        </button>
      </h2>
      {open ? <div class="help-a" id={id}>{q.a()}</div> : null}
    </div>
  );
}

/** Short answers to the questions shop owners ask most. */
export function HelpPage() {
  const { store, bridge } = useStudio();
  const [open, setOpen] = useState<number | null>(0);
  const ui = store.ui();
  const backTo = ui.showId ? store.getState().shows.find((s) => s.id === ui.showId) : undefined;
  return (
    <main class="page help-page">
      <header class="page-head">
        <div>
          <h1>Help</h1>
          <p class="page-lead">Short answers. Click a question to open it.</p>
        </div>
        {backTo ? (
          <Button kind="primary" icon="back" onClick={() => store.setUi({ view: 'editor', modal: null })}>Back to my show</Button>
        ) : null}
      </header>
      <div class="help-list">
        {QUESTIONS.map((q, i) => (
          <Answer key={i} q={q} open={open === i} onToggle={() => setOpen(open === i ? null : i)} />
        ))}
      </div>
      <footer class="help-foot">
        <div>
          <h2>Still stuck?</h2>
          <p>Write to us and we will help you. It is free.</p>
        </div>
        <div class="help-foot-buttons">
          <Button icon="ext" onClick={() => void openLink(bridge, store, LINKS.help)}>More help on our website</Button>
          <Button kind="primary" icon="msg" onClick={() => void openLink(bridge, store, LINKS.mail)}>Write to us</Button>
        </div>
      </footer>
    </main>
  );
}

export const HELP_QUESTIONS = QUESTIONS.map((q) => q.q);
