// One screen on My screens: what it does now, what was sent to it, and what can be done with it.
import { useEffect, useReducer } from 'preact/hooks';
import { clockWords } from '../../publish/cloud/quiet';
import { screenQuietSince } from '../../publish/cloud/quiet_watch';
import { screenStatus, unheardStatus } from '../../publish/cloud/status';
import type { CloudScreen } from '../../publish/cloud/types';
import { timeAgo } from '../../model/wording';
import { Button } from '../controls/button';
import { Icon } from '../controls/icon';
import { PopupMenu, type MenuItem } from '../controls/menu';
import { Thumbnail } from '../controls/thumbnail';
import { useStudio } from '../shell/context';
import { askDisconnect, identifyScreen, publishToScreen, sendShowTo, takeMessageOff } from './actions';
import { clockTime, standingMessage } from './message_text';
import { LookButton, LookNote, ScreenPicture, useLook, usePictureUrl } from './screen_picture';
import { cutName, putBackShow, quoted } from './screen_words';
import { TodayStrip } from './today_strip';

/** Redraws once when `at` passes, so that something timed disappears without a request. */
function useRedrawAt(at: number | null, now: number): void {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (at === null || at <= now) return;
    const timer = setTimeout(() => redraw(1), Math.min(at - now + 50, 2 ** 31 - 1));
    return () => clearTimeout(timer);
  }, [at, now]);
}

/** `unheard`: the last look at the service failed, so the record is from an earlier look. */
export function ScreenCard({ screen, unheard = false }: { screen: CloudScreen; unheard?: boolean }) {
  const { store } = useStudio();
  const doc = store.getState();
  const now = store.now();
  const status = unheard ? unheardStatus(screen, now) : screenStatus(screen, now);
  const sent = doc.prefs.sent?.[screen.id];
  const lastShow = sent?.[0] ? doc.shows.find((s) => s.id === sent[0].showId) : undefined;
  const message = standingMessage(doc.prefs.msgs, screen.id, now);
  useRedrawAt(message?.until ?? null, now);
  const pictureUrl = usePictureUrl(screen.id, screen.picture?.at ?? null);
  const [look, startLook] = useLook(screen);
  // A service that takes no pictures lists none at all, not even null: then nothing is offered.
  const takesPictures = screen.picture !== undefined;
  // Quiet is judged on a list just looked at, never on one from before the service went away.
  const quietAt = unheard ? null : screenQuietSince(store, screen);

  // The picture of what it plays, only when that is surely the show as this studio has it now.
  const playingShow =
    status.playing && lastShow && lastShow.slides.length > 0 && lastShow.published && screen.published && lastShow.published.version === screen.published.version
      ? lastShow
      : null;
  const anyShow = doc.shows.some((s) => s.slides.length > 0);
  const earlier = putBackShow(sent, doc.shows);

  let sentLine: preact.ComponentChildren = null;
  if (sent?.[0]) {
    const ago = timeAgo(now - sent[0].at);
    sentLine = status.playing ? (
      <>You sent it {ago}</>
    ) : (
      <>Last show you sent: <b>{lastShow?.name || 'a show'}</b>, {ago}</>
    );
  }

  const items: MenuItem[] = [];
  if (earlier) {
    items.push({ icon: 'undo', label: `Put back ${quoted(cutName(earlier.name || 'My show', 24))}`, run: () => store.setUi({ modal: publishToScreen(earlier.id, screen.id) }) }, 'separator');
  }
  items.push(
    { icon: 'eye', label: 'Show its name on it for a moment', run: () => void identifyScreen(store, screen) },
    { icon: 'pencil', label: 'Change its name', run: () => store.setUi({ modal: { type: 'renameScreen', screen } }) },
    'separator',
    { icon: 'unlink', label: 'Disconnect this screen', danger: true, run: () => askDisconnect(store, screen) },
  );

  const tall = (screen.device?.height ?? 0) > (screen.device?.width ?? 0);
  return (
    <article class={`screen-card tone-${status.tone}${quietAt !== null ? ' quiet' : ''}`} aria-labelledby={`screen-${screen.id}`}>
      <div class={pictureUrl ? 'screen-card-picture has-shot' : 'screen-card-picture'}>
        {pictureUrl ? (
          <ScreenPicture screen={screen} url={pictureUrl} now={now} look={look} onLook={startLook} />
        ) : (
          <>
            {playingShow ? (
              <span class={playingShow.h > playingShow.w ? 'screen-card-frame tall' : 'screen-card-frame'} title="What this screen is playing" style={{ aspectRatio: `${playingShow.w} / ${playingShow.h}` }}>
                <Thumbnail show={playingShow} slide={playingShow.slides[0]} library={doc.library} size={160} alt="What this screen is playing" />
              </span>
            ) : (
              <span class={tall ? 'screen-card-icon tall' : 'screen-card-icon'} aria-hidden="true"><Icon name={tall ? 'tall' : 'screen'} size={40} strokeWidth={1.6} /></span>
            )}
            {takesPictures ? (
              <>
                <p class="screen-card-age">No picture yet</p>
                <LookButton look={look} onLook={startLook} />
              </>
            ) : null}
          </>
        )}
        <span class="tone-dot" aria-hidden="true" />
      </div>
      <div class="screen-card-text">
        <h2 id={`screen-${screen.id}`} class="screen-card-name">{screen.name}</h2>
        <p class="screen-card-status"><span class="tone-dot inline" aria-hidden="true" />{status.label}</p>
        {status.hint ? <p class="screen-card-hint">{status.hint}</p> : null}
        {quietAt !== null ? (
          <p class="screen-card-quiet"><Icon name="warn" size={17} />Quiet since {clockWords(quietAt)}</p>
        ) : null}
        {takesPictures ? <LookNote look={look} name={screen.name} /> : null}
        {sentLine ? <p class="screen-card-sent">{sentLine}</p> : null}
        {message ? (
          <div class="screen-card-message">
            <Icon name="msg" size={18} />
            <div>
              <p>Your message: <b>{quoted(message.text)}</b></p>
              <p class="screen-card-hint">It goes away by itself by {clockTime(message.until)}.</p>
              <Button kind="quiet" size="small" onClick={() => void takeMessageOff(store, screen)}>Take the message off</Button>
            </div>
          </div>
        ) : null}
        {screen.seen ? <TodayStrip screen={screen} /> : null}
        <div class="screen-card-actions">
          {/* A disabled button tells nothing when pointed at, so its wrapper carries the tooltip. */}
          <span title={anyShow ? undefined : 'Make a show first'}>
            <Button kind="primary" icon="send" disabled={!anyShow} onClick={() => sendShowTo(store, screen)}>Send a show</Button>
          </span>
          <Button icon="msg" onClick={() => store.setUi({ modal: { type: 'message', screen } })}>Write a message</Button>
          <PopupMenu label="More" tip="Find out which screen it is, change its name, disconnect" icon="dots" size="normal" items={items} />
        </div>
      </div>
    </article>
  );
}
