import { useId } from 'react';

/** "作为模板": whether the item's `{{…}}` are fields; off keeps every brace as literal text. */
export function TemplateSwitch({ checked, onChange }: { checked: boolean; onChange: (on: boolean) => void }) {
  const labelId = useId();
  return (
    <div className="tpl-switch-row">
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-labelledby={labelId}
        className={checked ? 'tpl-switch tpl-switch--on' : 'tpl-switch'}
        onClick={() => onChange(!checked)}
      >
        <span className="tpl-switch-knob" />
      </button>
      <span id={labelId} className="tpl-switch-label">
        作为模板
      </span>
      <span className="tpl-switch-hint">{'用 {{名称}} 或 {{名称|默认值}} 写字段，\\{{ 写出 {{ 本身'}</span>
    </div>
  );
}
