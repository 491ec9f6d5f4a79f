import { Button } from '../../ui/controls/button';
import { Icon } from '../../ui/controls/icon';
import { count } from '../../model/wording';
import type { CardResult, FolderResult, PublishSession } from '../session';

/** A small drawing of the corner of the Windows task bar, with the two places to click. */
function TaskBarCorner() {
  return (
    <figure class="pub-taskbar">
      <svg viewBox="0 0 260 48" width="260" height="48" role="img" aria-label="The corner of the task bar next to the clock">
        <rect x="0" y="0" width="260" height="48" rx="6" fill="#1e2126" />
        <path d="M22 28 l8 -8 l8 8" fill="none" stroke="#f7f6f3" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round" />
        <text x="30" y="44" font-size="9" fill="#ffb703" text-anchor="middle">A</text>
        <g transform="translate(60 12)" fill="none" stroke="#f7f6f3" stroke-width="2" stroke-linecap="round">
          <rect x="4" y="0" width="12" height="10" rx="1.5" />
          <rect x="2" y="10" width="16" height="12" rx="2" />
        </g>
        <text x="70" y="44" font-size="9" fill="#ffb703" text-anchor="middle">B</text>
        <g transform="translate(104 14)" fill="none" stroke="#f7f6f3" stroke-width="2" stroke-linecap="round">
          <path d="M0 6 q10 -9 20 0" /><path d="M4 11 q6 -5 12 0" /><circle cx="10" cy="16" r="1.5" fill="#f7f6f3" />
        </g>
        <text x="200" y="22" font-size="12" fill="#f7f6f3" text-anchor="middle">10:42</text>
        <text x="200" y="37" font-size="11" fill="#a6a9af" text-anchor="middle">11/12</text>
      </svg>
      <figcaption>
        <span><b>A</b> the small arrow, if the USB picture is hidden</span>
        <span><b>B</b> the USB picture</span>
      </figcaption>
    </figure>
  );
}

export function CardDone({ result, session }: { result: CardResult; session: PublishSession }) {
  return (
    <div class="pub-done">
      <p class="pub-done-head">
        <span class="pub-done-mark"><Icon name="check" size={22} /></span>
        <span><strong>{count(result.slides, 'slide')}</strong> copied onto {result.name}, and every one checked.</span>
      </p>
      <ol class="pub-howto">
        <li>
          {result.ejected === true ? (
            <strong>Take the card or stick out of the computer. It is safe now.</strong>
          ) : result.ejected === false ? (
            <>
              Windows is still using it. Close any window that shows what is on it, then press <strong>Make it safe to take out</strong>.
              {' '}The show is already completely written, so taking it out now does it no harm either.
            </>
          ) : (
            <>
              Take it out safely: at the bottom right of this computer's screen, next to the clock, click the small USB picture, then click <strong>Eject</strong>.
              <TaskBarCorner />
            </>
          )}
        </li>
        <li>Put it into your screen. The new show starts within a few seconds.</li>
        <li>
          Once the show is playing, leave it in for one more minute (longer if it has long videos). Then you can take it out, or simply leave it in: the screen has its own copy.
        </li>
      </ol>
      {result.ejected === false ? (
        <Button icon="eject" busy={session.ejecting} onClick={() => void session.ejectAgain()}>Make it safe to take out</Button>
      ) : null}
    </div>
  );
}

export function FolderDone({ result }: { result: FolderResult }) {
  return (
    <div class="pub-done">
      <p class="pub-done-head">
        <span class="pub-done-mark"><Icon name="check" size={22} /></span>
        <span>The show is saved as a folder named <strong>VANTOR_SIGNAGE</strong>.</span>
      </p>
      <p class="pub-path">{result.path}</p>
      <p>Copy that whole folder onto a memory card or USB stick. Do not change its name.</p>
    </div>
  );
}
