import { useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Button, type ButtonKind, type ButtonSize } from './button';
import { Icon, type IconName } from './icon';

export type MenuItem = { icon?: IconName; label: string; danger?: boolean; run: () => void } | 'separator';

/** A button that opens a list of items under it; choosing closes the menu first, then runs the item. */
export function PopupMenu({ label, tip, icon = 'chev', kind = 'quiet', size = 'small', items, showLabel = true, align = 'right' }: {
  label: string;
  tip?: string;
  icon?: IconName;
  kind?: ButtonKind;
  size?: ButtonSize;
  items: MenuItem[];
  showLabel?: boolean;
  align?: 'left' | 'right';
}) {
  const [open, setOpen] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const id = useId();

  // Before the open menu is painted, so that a key pressed at once already finds its listener.
  useLayoutEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      if (wrap.current && !wrap.current.contains(e.target as Node)) setOpen(false);
    };
    // Escape closes the menu before anything under it (a dialog) hears the key.
    const escape = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      (wrap.current?.querySelector('button') as HTMLElement | null)?.focus();
    };
    document.addEventListener('pointerdown', outside, true);
    window.addEventListener('keydown', escape, true);
    (list.current?.querySelector('[role="menuitem"]') as HTMLElement | null)?.focus();
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('keydown', escape, true);
    };
  }, [open]);

  const choose = (run: () => void) => {
    setOpen(false);
    run();
  };

  const onListKey = (e: KeyboardEvent) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp' && e.key !== 'Home' && e.key !== 'End') return;
    e.preventDefault();
    const entries = Array.from(list.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    const at = entries.indexOf(document.activeElement as HTMLElement);
    const next = e.key === 'Home' ? 0 : e.key === 'End' ? entries.length - 1 : (at + (e.key === 'ArrowDown' ? 1 : -1) + entries.length) % entries.length;
    entries[next]?.focus();
  };

  return (
    <div class="menu-wrap" ref={wrap}>
      <Button
        kind={kind}
        size={size}
        icon={icon}
        title={tip}
        aria-label={showLabel ? undefined : label}
        aria-haspopup="menu"
        aria-expanded={open ? 'true' : 'false'}
        aria-controls={open ? id : undefined}
        onClick={() => setOpen(!open)}
      >
        {showLabel ? label : null}
      </Button>
      {open ? (
        <div class={`menu menu-${align}`} role="menu" id={id} ref={list} onKeyDown={(e) => onListKey(e as unknown as KeyboardEvent)}>
          {items.map((item, i) =>
            item === 'separator' ? (
              <div key={i} class="menu-sep" role="separator" />
            ) : (
              <button key={i} type="button" role="menuitem" class={item.danger ? 'menu-item danger' : 'menu-item'} tabIndex={-1} onClick={() => choose(item.run)}>
                {item.icon ? <Icon name={item.icon} size={17} /> : <span class="menu-noicon" />}
                <span>{item.label}</span>
              </button>
            ),
          )}
        </div>
      ) : null}
    </div>
  );
}
