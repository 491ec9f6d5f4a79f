// "Today" on a screen's card: a bar of its opening hours coloured by what it did (playing, dark,
// off, still to come), the same in words for screen readers, and the slides it played most.
import { useEffect, useState } from 'preact/hooks';
import * as cloud from '../../publish/cloud/client';
import { openingHours, readPlayed, slideNameOf, stretchWords, today, todayWords, type PlayedHour } from '../../publish/cloud/played';
import { clockWords, showOfScreen } from '../../publish/cloud/quiet';
import type { CloudScreen } from '../../publish/cloud/types';
import { useStudio } from '../shell/context';

/** The hours reported since `from`, asked again whenever the screen has reported anew. */
function usePlayed(screenId: string, from: number, heard: string | null): PlayedHour[] | null {
  const [hours, setHours] = useState<PlayedHour[] | null>(null);
  useEffect(() => {
    if (heard === null) return;
    let wanted = true;
    cloud.played(screenId, from, Date.now() + 3_600_000).then(
      (raw) => {
        if (wanted) setHours(readPlayed(raw));
      },
      () => {}, // a service that keeps no hours, or one away for now: the strip is left out
    );
    return () => {
      wanted = false;
    };
  }, [screenId, from, heard]);
  return hours;
}

export function TodayStrip({ screen }: { screen: CloudScreen }) {
  const { store } = useStudio();
  const doc = store.getState();
  const now = store.now();
  const show = showOfScreen(screen, doc);
  const span = openingHours(show?.hours, now);
  const played = usePlayed(screen.id, span.from, screen.seen?.at ?? null);
  if (!played) return null;
  const created = Date.parse(screen.created ?? '');
  const t = today(played, span, now, Number.isNaN(created) ? -Infinity : created);
  const words = todayWords(t, now);
  const length = t.to - t.from;
  return (
    <section class="today" aria-labelledby={`today-${screen.id}`}>
      <h3 id={`today-${screen.id}`} class="today-title">Today</h3>
      <div class="today-bar" role="img" aria-label={words} title={words}>
        {t.cells.map((c) => (
          <span class="today-cell" key={c.start} style={{ flexGrow: (c.end - c.start) / length }}>
            {(['playing', 'dark', 'off', 'later'] as const).map((kind) =>
              c[kind] > 0 ? <span key={kind} class={`today-${kind}`} style={{ flexGrow: c[kind] }} /> : null,
            )}
          </span>
        ))}
      </div>
      <div class="today-ends" aria-hidden="true">
        <span>{clockWords(t.from)}</span>
        <span>{clockWords(t.to)}</span>
      </div>
      <p class="today-key" aria-hidden="true">
        <span><i class="today-playing" />Playing</span>
        <span><i class="today-dark" />Dark</span>
        <span><i class="today-off" />Off</span>
      </p>
      {t.top.length > 0 ? (
        <>
          <p class="today-most">Played most today:</p>
          <ol class="today-slides">
            {t.top.map((s) => (
              <li key={s.file}>
                <span class="today-slide-name">{slideNameOf(s.file, show, doc.library)}</span>{' '}
                <span class="today-slide-time">{stretchWords(s.seconds)}</span>
              </li>
            ))}
          </ol>
        </>
      ) : null}
    </section>
  );
}
