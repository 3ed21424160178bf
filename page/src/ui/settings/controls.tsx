import { Check, Plus } from 'lucide-react';
import type { ReactNode } from 'react';
import { checkMarkColor, sameColor, toHexColor } from './colors';

export function SettingsGroup({
  title,
  footnote,
  children,
}: {
  title?: string;
  footnote?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="settings-group">
      {title ? <h3 className="settings-group-title">{title}</h3> : null}
      <div className="settings-group-box">{children}</div>
      {footnote ? <p className="settings-group-footnote">{footnote}</p> : null}
    </section>
  );
}

/** A label with its control: side by side on one line, or the label stacked above. */
export function SettingsRow({
  label,
  labelExtra,
  stacked = false,
  children,
}: {
  label: ReactNode;
  /** Stacked rows only: shown at the right end of the label line. */
  labelExtra?: ReactNode;
  stacked?: boolean;
  children: ReactNode;
}) {
  if (stacked) {
    return (
      <div className="settings-row settings-row--stacked">
        <div className="settings-row-head">
          <span className="settings-row-label">{label}</span>
          {labelExtra}
        </div>
        {children}
      </div>
    );
  }
  return (
    <div className="settings-row">
      <span className="settings-row-label">{label}</span>
      <div className="settings-row-control">{children}</div>
    </div>
  );
}

export function Switch({
  label,
  checked,
  onChange,
  disabled = false,
}: {
  /** The accessible name; the row shows the same text. */
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={checked ? 'settings-switch settings-switch--on' : 'settings-switch'}
      onClick={() => onChange(!checked)}
    >
      <span className="settings-switch-knob" />
    </button>
  );
}

export function ColorChoice({
  value,
  presets,
  swatchLabel,
  customLabel,
  onChange,
}: {
  value: string;
  presets: readonly string[];
  /** Each swatch is named this text followed by its colour. */
  swatchLabel: string;
  customLabel: string;
  onChange: (color: string) => void;
}) {
  const custom = !presets.some((preset) => sameColor(preset, value));
  return (
    <div className="settings-colors">
      {presets.map((preset) => {
        const current = sameColor(preset, value);
        return (
          <button
            key={preset}
            type="button"
            className={current ? 'settings-swatch settings-swatch--current' : 'settings-swatch'}
            style={{ background: preset }}
            aria-label={`${swatchLabel} ${preset}`}
            aria-pressed={current}
            title={preset}
            onClick={() => onChange(preset)}
          >
            {current ? (
              <Check size={14} strokeWidth={3} color={checkMarkColor(preset)} aria-hidden="true" />
            ) : null}
          </button>
        );
      })}
      <span className="settings-custom-color">
        <span
          className={custom ? 'settings-color-well settings-color-well--current' : 'settings-color-well'}
          style={custom ? { background: value } : undefined}
        >
          <input
            type="color"
            className="settings-color-field"
            aria-label={customLabel}
            title={customLabel}
            value={toHexColor(value)}
            onChange={(event) => onChange(event.target.value)}
          />
          {custom ? (
            <Check size={14} strokeWidth={3} color={checkMarkColor(value)} aria-hidden="true" />
          ) : (
            <Plus size={14} strokeWidth={3} aria-hidden="true" />
          )}
        </span>
        {custom ? <span className="settings-current-badge">当前</span> : null}
      </span>
    </div>
  );
}
