import type { ButtonHTMLAttributes, ReactNode, Ref } from 'react';
import '../theme';
import './shared.css';

export type ButtonVariant = 'primary' | 'ghost' | 'subtle' | 'danger';
export type ButtonSize = 'sm' | 'md';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  /** `ghost` unless given. */
  variant?: ButtonVariant;
  /** `md` unless given. */
  size?: ButtonSize;
  /** Drawn before the text (a lucide icon element, for example). */
  icon?: ReactNode;
  ref?: Ref<HTMLButtonElement>;
}

function join(...classes: Array<string | false | undefined>): string {
  return classes.filter(Boolean).join(' ');
}

/** A text button. */
export function Button({
  variant = 'ghost',
  size = 'md',
  icon,
  className,
  children,
  type,
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type ?? 'button'}
      className={join('k-btn', `k-btn--${variant}`, `k-btn--${size}`, className)}
      {...rest}
    >
      {icon}
      {children}
    </button>
  );
}

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> {
  /** Both the tooltip and the accessible name. */
  label: string;
  icon: ReactNode;
  /** Drawn in the star colour (e.g. a favourite that is set). */
  active?: boolean;
  /** Turns danger-coloured on hover. */
  danger?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

/** A 28 × 28 px square button showing only an icon. */
export function IconButton({ label, icon, active, danger, className, type, ...rest }: IconButtonProps) {
  return (
    <button
      type={type ?? 'button'}
      title={label}
      aria-label={label}
      className={join(
        'k-icon-btn',
        active && 'k-icon-btn--active',
        danger && 'k-icon-btn--danger',
        className,
      )}
      {...rest}
    >
      {icon}
    </button>
  );
}
