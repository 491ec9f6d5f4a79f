import type { ComponentChildren, JSX } from 'preact';
import { Icon, type IconName } from './icon';

export type ButtonKind = 'plain' | 'primary' | 'soft' | 'danger' | 'quiet' | 'quiet-danger';
export type ButtonSize = 'normal' | 'small' | 'big';

const ICON_SIZE: Record<ButtonSize, number> = { small: 16, normal: 18, big: 21 };

export interface ButtonProps extends Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, 'icon' | 'size'> {
  kind?: ButtonKind;
  size?: ButtonSize;
  wide?: boolean;
  icon?: IconName;
  busy?: boolean;
  disabled?: boolean;
  children?: ComponentChildren;
}

/** A button of the studio; a busy one shows a turning ring and cannot be pressed. */
export function Button({ kind = 'plain', size = 'normal', wide, icon, busy, disabled, children, class: cls, type, ...rest }: ButtonProps) {
  const classes = ['btn', `btn-${kind}`, `btn-${size}`, wide ? 'btn-wide' : '', cls ?? ''].filter(Boolean).join(' ');
  return (
    <button {...rest} type={(type as 'button' | 'submit') ?? 'button'} class={classes} disabled={disabled || busy} aria-busy={busy ? 'true' : undefined}>
      {busy ? <span class="spin" style={{ width: ICON_SIZE[size], height: ICON_SIZE[size] }} aria-hidden="true" /> : icon ? <Icon name={icon} size={ICON_SIZE[size]} /> : null}
      {children != null && children !== false ? <span class="btn-label">{children}</span> : null}
    </button>
  );
}

export interface IconButtonProps extends Omit<ButtonProps, 'children'> {
  icon: IconName;
  /** Tooltip and accessible name. */
  label: string;
}

/** A button that shows only its icon; its label is the tooltip and the name screen readers say. */
export function IconButton({ label, kind = 'quiet', ...rest }: IconButtonProps) {
  return <Button {...rest} kind={kind} title={label} aria-label={label} class={`btn-icon ${rest.class ?? ''}`} />;
}
