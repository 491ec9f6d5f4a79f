import { Button } from '../controls/button';
import { Icon } from '../controls/icon';
import { LINKS } from './links';

/** All that is shown while the saved shows cannot be read. Nothing is saved meanwhile. */
export function FatalScreen({ message, openMail }: { message: string; openMail: () => void }) {
  return (
    <main class="fatal">
      <div class="fatal-box">
        <div class="fatal-icon"><Icon name="warn" size={44} strokeWidth={1.8} /></div>
        <h1>Studio could not open your shows</h1>
        <p class="fatal-message">{message}</p>
        <p class="fatal-fine">Your shows are safe: Studio changes nothing while it cannot read them.</p>
        <div class="fatal-buttons">
          <Button kind="primary" size="big" icon="refresh" onClick={() => location.reload()}>Try again</Button>
          <Button size="big" icon="msg" onClick={openMail} data-href={LINKS.mail}>Ask us for help</Button>
        </div>
      </div>
    </main>
  );
}
