import type { ComponentChildren } from 'preact';
import { Icon, type IconName } from './icon';

/** A large icon, a title, a line of text and an optional button. */
export function EmptyState({ icon, title, text, children }: { icon: IconName; title: string; text: string; children?: ComponentChildren }) {
  return (
    <div class="empty-state">
      <div class="empty-icon"><Icon name={icon} size={40} strokeWidth={1.6} /></div>
      <h2>{title}</h2>
      <p>{text}</p>
      {children ? <div class="empty-action">{children}</div> : null}
    </div>
  );
}
