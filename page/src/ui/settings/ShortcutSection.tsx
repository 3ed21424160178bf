import { type KeyboardEvent, useState } from 'react';
import { useActions, useWorkbench, type WorkbenchStore } from '../../app';
import { Button } from '../shared';
import {
  conflict,
  DEFAULT_SHORTCUTS,
  displayCombo,
  recordCombo,
  SHORTCUT_ROWS,
  type ShortcutSettings,
} from '../shortcuts';
import { SettingsGroup } from './controls';

type Field = keyof ShortcutSettings;

const FOOTNOTE =
  '点击输入框后按下组合键即可录制（F1–F12 可单键）；左 / 右 Ctrl 可分别录制为独立快捷键（泛型 Ctrl 与 Cmd 互相通用、匹配任一侧）；「退出全屏」默认 Esc（仅全屏态生效），全屏键在全屏态按下亦可退出。录制时按 Esc 取消。';

function labelOf(field: Field): string {
  return SHORTCUT_ROWS.find((row) => row.field === field)?.label ?? field;
}

/**
 * Stores `combo` for `field` unless it clashes with one of the other shortcuts; a clash
 * shows a toast naming that row. Returns whether it was stored.
 */
function storeShortcut(workbench: WorkbenchStore, field: Field, combo: string): boolean {
  const settings = workbench.getState().settings;
  const others = SHORTCUT_ROWS.filter((row) => row.field !== field).map((row) => ({
    label: row.label,
    combo: settings[row.field],
  }));
  const clash = conflict(combo, others);
  if (clash !== null) {
    workbench.showToast(`快捷键与「${clash}」冲突`, 'error');
    return false;
  }
  void workbench.updateSettings({ [field]: combo }).catch(() => undefined);
  return true;
}

function ShortcutRow({
  field,
  recording,
  setRecording,
}: {
  field: Field;
  recording: boolean;
  setRecording: (field: Field | null) => void;
}) {
  const workbench = useActions();
  const combo = useWorkbench((s) => s.settings[field]);
  const label = labelOf(field);
  const fallback = DEFAULT_SHORTCUTS[field];

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!recording || event.key === 'Tab') return;
    // Neither the dialog (Escape closes it) nor the page-wide shortcuts may see this press.
    event.preventDefault();
    event.stopPropagation();
    if (event.key === 'Escape') {
      setRecording(null);
      return;
    }
    const recorded = recordCombo(event.nativeEvent);
    if (recorded && storeShortcut(workbench, field, recorded)) setRecording(null);
  };

  return (
    <div className="settings-row shortcut-row">
      <span className="shortcut-label">{label}</span>
      <input
        readOnly
        className={recording ? 'shortcut-field shortcut-field--recording' : 'shortcut-field'}
        value={recording ? '按下组合键…' : displayCombo(combo)}
        title="点击录制快捷键"
        aria-label={`录制「${label}」快捷键`}
        onFocus={() => setRecording(field)}
        // A field that stayed focused after a recording ended starts again on a click.
        onClick={() => setRecording(field)}
        onBlur={() => setRecording(null)}
        onKeyDown={onKeyDown}
      />
      <Button
        variant="subtle"
        size="sm"
        title={`恢复默认（${displayCombo(fallback)}）`}
        onClick={() => storeShortcut(workbench, field, fallback)}
      >
        恢复默认
      </Button>
    </div>
  );
}

export function ShortcutSection() {
  // At most one row records: the focused one.
  const [recording, setRecording] = useState<Field | null>(null);
  return (
    <SettingsGroup title="快捷键" footnote={FOOTNOTE}>
      {SHORTCUT_ROWS.map((row) => (
        <ShortcutRow
          key={row.field}
          field={row.field}
          recording={recording === row.field}
          setRecording={setRecording}
        />
      ))}
    </SettingsGroup>
  );
}
