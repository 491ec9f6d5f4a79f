import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';

/** A panel group: a heading with an optional control at its right, an optional hint, the controls. */
export function Group({ title, side, hint, hintId, headingId, children }: { title: string; side?: ComponentChildren; hint?: ComponentChildren; hintId?: string; headingId?: string; children?: ComponentChildren }) {
  const made = useId();
  const id = headingId ?? made;
  return (
    <section class="insp-group" aria-labelledby={id}>
      <div class="insp-group-head">
        <h3 id={id}>{title}</h3>
        {side}
      </div>
      {hint ? <p class="insp-hint" id={hintId}>{hint}</p> : null}
      {children}
    </section>
  );
}

/** A plain line of help under the controls. */
export const Note = ({ children, tone }: { children: ComponentChildren; tone?: 'bad' }) => (
  <p class={tone === 'bad' ? 'insp-note bad' : 'insp-note'} role={tone === 'bad' ? 'alert' : undefined}>{children}</p>
);
