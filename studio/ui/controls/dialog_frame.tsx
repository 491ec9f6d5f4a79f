import type { ComponentChildren } from 'preact';
import { useId, useLayoutEffect, useRef } from 'preact/hooks';
import { Button } from './button';

export interface DialogFrameProps {
  title: string;
  subtitle?: string;
  wide?: boolean;
  tall?: boolean;
  /** False while the dialog must stay (a card being written): no Close, Escape and backdrop do nothing. */
  closable?: boolean;
  onClose: () => void;
  footer?: ComponentChildren;
  children?: ComponentChildren;
  /** Element to focus first; else the first control of the body. */
  initialFocus?: string;
}

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** A dimmed, blurred backdrop with a centred panel; Escape, the backdrop and "Close" close it. */
export function DialogFrame({ title, subtitle, wide, tall, closable = true, onClose, footer, children, initialFocus }: DialogFrameProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const subId = useId();
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const closableRef = useRef(closable);
  closableRef.current = closable;

  // A layout effect: the dialog hears Escape and holds the focus from the moment it is in the page,
  // not one frame later.
  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const root = panel.current;
    const first =
      (initialFocus ? root?.querySelector<HTMLElement>(initialFocus) : null) ??
      root?.querySelector<HTMLElement>(`.dialog-body ${FOCUSABLE.split(', ').join(', .dialog-body ')}`) ??
      root?.querySelector<HTMLElement>(FOCUSABLE) ??
      root;
    first?.focus();
    if (first instanceof HTMLInputElement && first.type === 'text') first.select();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) {
        if (closableRef.current) {
          e.preventDefault();
          closeRef.current();
        }
      } else if (e.key === 'Tab' && root) {
        // Keep the keyboard inside the dialog.
        const items = Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => el.offsetParent !== null);
        if (!items.length) return;
        const at = items.indexOf(document.activeElement as HTMLElement);
        if (e.shiftKey && (at <= 0)) {
          e.preventDefault();
          items[items.length - 1].focus();
        } else if (!e.shiftKey && at === items.length - 1) {
          e.preventDefault();
          items[0].focus();
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      if (before && document.contains(before)) before.focus();
    };
  }, []);

  const classes = ['dialog', wide ? 'dialog-wide' : '', tall ? 'dialog-tall' : ''].filter(Boolean).join(' ');
  return (
    <div
      class="backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && closable) onClose();
      }}
    >
      <div class={classes} role="dialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={subtitle ? subId : undefined} ref={panel} tabIndex={-1}>
        <header class="dialog-head">
          <div class="dialog-titles">
            <h2 id={titleId}>{title}</h2>
            {subtitle ? <p id={subId} class="dialog-sub">{subtitle}</p> : null}
          </div>
          {closable ? (
            <Button kind="quiet" size="small" icon="x" class="dialog-close" onClick={onClose}>
              Close
            </Button>
          ) : null}
        </header>
        <div class="dialog-body">{children}</div>
        {footer ? <footer class="dialog-foot">{footer}</footer> : null}
      </div>
    </div>
  );
}
