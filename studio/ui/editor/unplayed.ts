// For the coach line: the slides of the open show whose rule never matched on a screen that had the
// show all week, from what the screens reported to the service. Asked again at most every 10 minutes.
import { useEffect, useState } from 'preact/hooks';
import * as cloud from '../../publish/cloud/client';
import { hasKey } from '../../publish/cloud/key';
import { readPlayed, UNPLAYED_DAYS, unplayedSlides, type PlayedHour, type Unplayed } from '../../publish/cloud/played';
import { hasUnpublishedChanges } from '../../model/document';
import type { LibraryEntry, ProjectDocument, Show } from '../../model/types';
import type { Store } from '../../model/store';

const ASK_EVERY_MS = 10 * 60_000;
const DAY_MS = 86_400_000;

type Heard = { at: number; screens: Array<{ name: string; since: number; hours: PlayedHour[] }> };
const heard = new Map<string, Heard>();

/**
 * The screens that play this version of the show, with their hours of the last seven days and since
 * when they have had it: when this studio last sent it there, else when the service took it.
 */
async function screensPlaying(doc: ProjectDocument, show: Show, version: string, now: number): Promise<Heard['screens']> {
  const list = await cloud.screens();
  const playing = list.filter((s) => s.published?.version === version && typeof s.published.at === 'string');
  return Promise.all(
    playing.map(async (s) => {
      const sent = doc.prefs.sent?.[s.id]?.find((e) => e.showId === show.id)?.at;
      return {
        name: s.name,
        since: typeof sent === 'number' ? sent : Date.parse(s.published!.at),
        hours: readPlayed(await cloud.played(s.id, now - UNPLAYED_DAYS * DAY_MS, now + 3_600_000)),
      };
    }),
  );
}

export function useUnplayed(store: Pick<Store, 'getState' | 'now'>, show: Show, library: Record<string, LibraryEntry>): Unplayed[] {
  const version = show.published?.via === 'cloud' ? show.published.version : null;
  const [screens, setScreens] = useState<Heard['screens']>(() => (version ? heard.get(version)?.screens ?? [] : []));
  useEffect(() => {
    if (!version || !hasKey(store.getState())) {
      setScreens([]);
      return;
    }
    const known = heard.get(version);
    setScreens(known?.screens ?? []);
    if (known && store.now() - known.at < ASK_EVERY_MS) return;
    let wanted = true;
    screensPlaying(store.getState(), show, version, store.now()).then(
      (found) => {
        heard.set(version, { at: store.now(), screens: found });
        if (wanted) setScreens(found);
      },
      () => {}, // offline, or a service that keeps no hours: no reminder
    );
    return () => {
      wanted = false;
    };
  }, [version]);
  // A show changed since it was sent has slides the screens never had.
  if (screens.length === 0 || hasUnpublishedChanges(show)) return [];
  return unplayedSlides(show, library, screens, store.now());
}
