// A screen's own picture of what it shows on its card: the picture and its age, "Look now" for a
// fresh one, and the picture large in a dialog.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as cloud from '../../publish/cloud/client';
import { messageOf } from '../../publish/cloud/errors';
import { lookFailedText, lookNow, pictureAge, pictureAlt, pictureTime } from '../../publish/cloud/picture';
import { refreshScreens, screenList } from '../../publish/cloud/screen_list';
import type { CloudScreen } from '../../publish/cloud/types';
import { Button } from '../controls/button';
import { DialogFrame } from '../controls/dialog_frame';
import { quoted } from './screen_words';

/**
 * The newest picture as a blob: address, fetched with the key in the header. The address is let go
 * when a newer picture replaces it and when the card goes; until a newer one has come, the older
 * one stays on show.
 */
export function usePictureUrl(screenId: string, at: string | null): string | null {
  const [url, setUrl] = useState<string | null>(null);
  const current = useRef<string | null>(null);
  useEffect(() => {
    if (at === null) {
      if (current.current) URL.revokeObjectURL(current.current);
      current.current = null;
      setUrl(null);
      return;
    }
    let wanted = true;
    cloud.picture(screenId).then(
      (blob) => {
        if (!wanted) return;
        const next = URL.createObjectURL(blob);
        if (current.current) URL.revokeObjectURL(current.current);
        current.current = next;
        setUrl(next);
      },
      () => {}, // the last picture stays, or the icon; the next list brings another try
    );
    return () => {
      wanted = false;
    };
  }, [screenId, at]);
  useEffect(
    () => () => {
      if (current.current) URL.revokeObjectURL(current.current);
      current.current = null;
    },
    [],
  );
  return at === null ? null : url;
}

export type Look = { state: 'idle' } | { state: 'looking' } | { state: 'fresh' } | { state: 'failed'; text: string };

/** "Look now" for one card: ask, then wait for the list to bring a newer picture. */
export function useLook(screen: CloudScreen): [Look, () => void] {
  const [look, setLook] = useState<Look>({ state: 'idle' });
  const gone = useRef(false);
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );
  const start = () => {
    if (look.state === 'looking') return;
    setLook({ state: 'looking' });
    const id = screen.id;
    lookNow(pictureTime(screen), {
      ask: () => cloud.look(id),
      listed: async () => {
        await refreshScreens(true);
        return screenList.error === null ? screenList.list?.find((s) => s.id === id) : undefined;
      },
      now: () => Date.now(),
      sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
      stopped: () => gone.current,
    }).then(
      (result) => {
        if (gone.current) return;
        setLook(result === 'fresh' ? { state: 'fresh' } : { state: 'failed', text: lookFailedText(screen.name) });
      },
      (err: unknown) => {
        if (!gone.current) setLook({ state: 'failed', text: messageOf(err) });
      },
    );
  };
  return [look, start];
}

/** The words under the card's status while a look runs or after it. */
export function LookNote({ look, name }: { look: Look; name: string }) {
  // One live region that stays, so that what it says next is read out.
  return (
    <div class="screen-card-look" role="status">
      {look.state === 'looking' ? <p>Asking {quoted(name)} for a picture. This takes a few seconds.</p> : null}
      {look.state === 'fresh' ? <p>Here is what {quoted(name)} shows now.</p> : null}
      {look.state === 'failed' ? <p class="pub-note pub-note-bad">{look.text}</p> : null}
    </div>
  );
}

/** The picture at the card's left, which opens large, with its age and "Look now" under it. */
export function ScreenPicture({ screen, url, now, look, onLook }: { screen: CloudScreen; url: string; now: number; look: Look; onLook: () => void }) {
  const [large, setLarge] = useState(false);
  const at = pictureTime(screen) ?? now;
  const age = pictureAge(now - at);
  const alt = pictureAlt(screen.name, age);
  const tall = (screen.picture?.height ?? 0) > (screen.picture?.width ?? 0);
  return (
    <>
      <button
        type="button"
        class={tall ? 'screen-card-shot tall' : 'screen-card-shot'}
        title="See it larger"
        aria-haspopup="dialog"
        onClick={() => setLarge(true)}
        style={screen.picture ? { aspectRatio: `${screen.picture.width} / ${screen.picture.height}` } : undefined}
      >
        <img src={url} alt={alt} />
      </button>
      <p class="screen-card-age">{age}</p>
      <LookButton look={look} onLook={onLook} />
      {large ? (
        <DialogFrame title={`What ${quoted(screen.name)} showed`} subtitle={`The screen sent this picture ${age}.`} wide onClose={() => setLarge(false)}>
          <img class={tall ? 'screen-picture-large tall' : 'screen-picture-large'} src={url} alt={alt} />
        </DialogFrame>
      ) : null}
    </>
  );
}

export function LookButton({ look, onLook }: { look: Look; onLook: () => void }) {
  return (
    <Button kind="quiet" size="small" icon="eye" busy={look.state === 'looking'} title="Ask the screen for a fresh picture of what it shows" onClick={onLook}>
      {look.state === 'looking' ? 'Looking...' : 'Look now'}
    </Button>
  );
}
