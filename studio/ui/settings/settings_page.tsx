// The settings page: which version runs (with the update offer), where to get help, and where the shows
// are kept, and how the shows go over the internet.
import { useEffect, useState } from 'preact/hooks';
import type { AppInfo } from '../../bridge/bridge';
import { count } from '../../model/wording';
import { Button } from '../controls/button';
import { Disclosure } from '../controls/disclosure';
import { Icon, type IconName } from '../controls/icon';
import { LogoMark } from '../logo';
import { useStudio } from '../shell/context';
import { LINKS, openLink } from '../shell/links';
import { UpdateOffer } from '../shell/update_offer';
import { CloudCard } from './cloud_card';

function useAppInfo(): AppInfo | null {
  const { bridge } = useStudio();
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    let live = true;
    bridge.info().then((i) => live && setInfo(i), () => {});
    return () => { live = false; };
  }, [bridge]);
  return info;
}

function AboutCard({ version }: { version: string | null }) {
  const { store, bridge } = useStudio();
  const update = store.ui().update;
  const [looking, setLooking] = useState(false);
  const [newest, setNewest] = useState(false);
  const look = async () => {
    setLooking(true);
    setNewest(false);
    let found = null;
    try {
      found = await bridge.checkUpdate();
    } catch {
      found = null; // a check that fails counts as finding nothing
    }
    store.setUi({ update: found });
    setNewest(!found);
    setLooking(false);
  };
  return (
    <section class="settings-card" aria-labelledby="settings-about">
      <div class="settings-about-head">
        <LogoMark size={48} />
        <h2 id="settings-about">
          Vantor Redavez Studio <span class="settings-version">version {version ?? '...'}</span>
        </h2>
      </div>
      {update ? (
        <UpdateOffer />
      ) : (
        <>
          <p>Free. It works with Vantor screens, and with other screens that have our free Vantor Redavez Player on them.</p>
          <div class="settings-row-buttons">
            <Button icon="refresh" busy={looking} disabled={looking} onClick={() => void look()}>Look for a newer version</Button>
            {newest ? (
              <span class="settings-newest" role="status"><Icon name="check" size={18} /> You have the newest version.</span>
            ) : null}
          </div>
        </>
      )}
    </section>
  );
}

interface HelpRow { icon: IconName; title: string; line: string; outside: boolean; open: () => void }

function HelpCard() {
  const { store, bridge } = useStudio();
  const rows: HelpRow[] = [
    { icon: 'help', title: 'Questions and answers', line: 'Short, in plain words', outside: false, open: () => store.setUi({ view: 'help', modal: null }) },
    { icon: 'msg', title: 'Write to us', line: LINKS.mail.replace(/^mailto:/, '').replace(/\?.*$/, ''), outside: true, open: () => void openLink(bridge, store, LINKS.mail) },
    { icon: 'screen', title: 'The Vantor Redavez Player', line: 'The small free program on the screen that plays your show', outside: true, open: () => void openLink(bridge, store, LINKS.player) },
    { icon: 'tall', title: 'Screens made for this', line: 'See the Vantor Redavez screens', outside: true, open: () => void openLink(bridge, store, LINKS.screens) },
  ];
  return (
    <section class="settings-card" aria-labelledby="settings-help">
      <h2 id="settings-help">Help</h2>
      <ul class="settings-links">
        {rows.map((r) => (
          <li key={r.title}>
            <button type="button" class="settings-link" onClick={r.open}>
              <span class="settings-link-icon"><Icon name={r.icon} size={20} /></span>
              <span class="settings-link-text"><b>{r.title}</b><span>{r.line}</span></span>
              {r.outside ? <Icon name="ext" size={18} class="settings-link-out" /> : null}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function ShowsCard({ dataDir }: { dataDir: string | null }) {
  const { store } = useStudio();
  const doc = store.getState();
  const media = Object.keys(doc.library).length;
  return (
    <section class="settings-card" aria-labelledby="settings-shows">
      <h2 id="settings-shows">Your shows on this computer</h2>
      <p>{count(doc.shows.length, 'show')}, with {media} pictures and videos. Everything is saved by itself.</p>
      <Disclosure label="Where they are kept">
        <p class="settings-path">{dataDir ?? '...'}</p>
        <p>Copy this folder to keep a spare copy, or to move your shows to another computer.</p>
      </Disclosure>
    </section>
  );
}

export function SettingsPage() {
  const info = useAppInfo();
  return (
    <main class="page settings-page">
      <header class="page-head">
        <div>
          <h1>Settings</h1>
          <p class="page-lead">Studio keeps your shows on this computer and saves them by itself. There is no account and nothing to pay.</p>
        </div>
      </header>
      <div class="settings-cards">
        <AboutCard version={info?.version ?? null} />
        <HelpCard />
        <CloudCard />
        <ShowsCard dataDir={info?.dataDir ?? null} />
      </div>
    </main>
  );
}
