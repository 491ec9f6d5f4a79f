import type { ComponentChildren } from 'preact';
import { useId, useState } from 'preact/hooks';
import { Icon } from './icon';

/** A header line with a chevron that opens and closes its content; closed at first unless told. */
export function Disclosure({ label = 'More options', startOpen = false, children }: { label?: string; startOpen?: boolean; children: ComponentChildren }) {
  const [open, setOpen] = useState(startOpen);
  const id = useId();
  return (
    <div class={open ? 'disclosure open' : 'disclosure'}>
      <button type="button" class="disclosure-head" aria-expanded={open ? 'true' : 'false'} aria-controls={id} onClick={() => setOpen(!open)}>
        <Icon name="chev" size={16} class="disclosure-chev" />
        <span>{label}</span>
      </button>
      {open ? <div class="disclosure-body" id={id}>{children}</div> : null}
    </div>
  );
}
