import { useState } from 'preact/hooks';
import type { Finding } from '../../model/types';
import { Button } from '../../ui/controls/button';
import { Icon } from '../../ui/controls/icon';

export const stops = (findings: Finding[]) => findings.filter((f) => f.level === 'stop');
export const reminders = (findings: Finding[]) => findings.filter((f) => f.level === 'look');

/** How many different slides still have example words (0: the flow is sure). */
export function unsureSlides(findings: Finding[]): number {
  return new Set(reminders(findings).filter((f) => f.kind === 'words').map((f) => f.slide)).size;
}

/** The red box: what must be fixed before anything can be published. */
export function StopBox({ findings, goToSlide }: { findings: Finding[]; goToSlide: (id: string) => void }) {
  const list = stops(findings);
  if (list.length === 0) return null;
  return (
    <section class="pub-box pub-box-stop" aria-labelledby="pub-stop-title">
      <h3 id="pub-stop-title"><Icon name="warn" size={18} /> Fix this first</h3>
      <ul>
        {list.map((f, i) => (
          <li key={i}>
            <span>{f.text}</span>
            <Button size="small" onClick={() => goToSlide(f.id)}>Show me</Button>
          </li>
        ))}
      </ul>
    </section>
  );
}

/**
 * The reminders: yellow when example words are left ("unsure"), else grey. Only the first is listed
 * until the whole list is asked for.
 */
export function ReminderBox({ findings, goToSlide, whole, setWhole, place }: {
  findings: Finding[];
  goToSlide: (id: string) => void;
  whole: boolean;
  setWhole: (on: boolean) => void;
  place: 'top' | 'bottom';
}) {
  const looks = reminders(findings);
  if (stops(findings).length > 0 || looks.length === 0) return null;
  const unsure = unsureSlides(findings);
  if ((unsure > 0) !== (place === 'top')) return null;
  const first = unsure > 0 ? looks.find((f) => f.kind === 'words')! : looks[0];
  const rows = whole ? (unsure > 0 ? [first, ...looks.filter((f) => f !== first)] : looks) : [first];
  const button = (f: Finding) => (f.kind === 'words' && unsure > 0 ? `Show me slide ${f.slide + 1}` : `Go to slide ${f.slide + 1}`);
  return (
    <section class={unsure > 0 ? 'pub-box pub-box-unsure' : 'pub-box pub-box-reminder'} aria-label="Reminders">
      <p>
        {unsure > 0 ? (
          <>
            <strong>Have a look first.</strong> {unsure === 1 ? 'One slide still has' : `${unsure} slides still have`} our made-up example words. People would read them on your screen.
          </>
        ) : (
          <>
            <strong>A reminder.</strong> You can send the show as it is.
          </>
        )}
      </p>
      <ul>
        {rows.map((f, i) => (
          <li key={`${f.id}-${f.kind}`}>
            <span>{f.text}</span>
            <Button size="small" kind={unsure > 0 && i === 0 ? 'primary' : 'plain'} onClick={() => goToSlide(f.id)}>{button(f)}</Button>
          </li>
        ))}
      </ul>
      {looks.length > 1 ? (
        <button type="button" class="pub-link" onClick={() => setWhole(!whole)}>{whole ? 'Show only the first' : 'See the whole list'}</button>
      ) : null}
    </section>
  );
}
