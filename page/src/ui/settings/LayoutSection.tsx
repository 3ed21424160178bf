import { useState } from 'react';
import { useActions } from '../../app';
import { LAYOUT_DEFAULTS, type Settings } from '../../store';
import { Button, ConfirmDialog } from '../shared';
import { SettingsGroup, SettingsRow, Switch } from './controls';
import { useSetting } from './useSetting';

type SwitchField =
  | 'startWithOrderedList'
  | 'showFixedPool'
  | 'showAccount'
  | 'showButtonLabels'
  | 'showActionRow'
  | 'bottomPadNewlines';

const SWITCHES: ReadonlyArray<{ field: SwitchField; label: string }> = [
  { field: 'startWithOrderedList', label: '编辑框默认预置（1. ）' },
  { field: 'showFixedPool', label: '显示固定内容' },
  { field: 'showAccount', label: '显示账号' },
  { field: 'showButtonLabels', label: '按钮文案显示' },
  { field: 'showActionRow', label: '显示按钮行' },
  { field: 'bottomPadNewlines', label: '底部补多行回车' },
];

const ENTER_OPTIONS: ReadonlyArray<{ value: Settings['enterBehavior']; label: string }> = [
  { value: 'space', label: '空格（空一行 + 序号续号）' },
  { value: 'divider', label: '分隔线（插入 ---）' },
  { value: 'none', label: '无（普通回车）' },
];

const RESET_LIST = '分栏显隐、宽度、输入框高度、字体大小、编辑框 / Markdown 渲染颜色与快捷键';

function SwitchRow({ field, label }: { field: SwitchField; label: string }) {
  const [value, setValue] = useSetting(field);
  return (
    <SettingsRow label={label}>
      <Switch label={label} checked={value} onChange={setValue} />
    </SettingsRow>
  );
}

function EnterBehaviorRow() {
  const [value, setValue] = useSetting('enterBehavior');
  return (
    <SettingsRow label="回车键行为">
      <select
        className="settings-select"
        aria-label="回车键行为"
        value={value}
        onChange={(event) => setValue(event.target.value as Settings['enterBehavior'])}
      >
        {ENTER_OPTIONS.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </SettingsRow>
  );
}

export function LayoutSection() {
  const workbench = useActions();
  const [confirmOpen, setConfirmOpen] = useState(false);
  const reset = () => {
    // A fresh copy: the defaults are frozen and the state must stay free to replace its parts.
    void workbench
      .updateSettings({ ...LAYOUT_DEFAULTS, panelWidths: { ...LAYOUT_DEFAULTS.panelWidths } })
      .catch(() => undefined);
    workbench.showToast('已恢复默认', 'info');
    setConfirmOpen(false);
  };

  return (
    <>
      <SettingsGroup
        title="编辑行为"
        footnote="关闭「显示按钮行」后输入区按钮整行隐藏，编辑框向下延伸；发送 / 挂起 / 全屏快捷键仍可用。"
      >
        {SWITCHES.map((s) => (
          <SwitchRow key={s.field} field={s.field} label={s.label} />
        ))}
        <EnterBehaviorRow />
      </SettingsGroup>
      <SettingsGroup title="布局" footnote={`重置${RESET_LIST}为默认值。`}>
        <SettingsRow label="恢复默认布局与快捷键">
          <Button variant="subtle" size="sm" onClick={() => setConfirmOpen(true)}>
            恢复默认
          </Button>
        </SettingsRow>
      </SettingsGroup>
      <ConfirmDialog
        open={confirmOpen}
        title="恢复默认"
        message={`本次重置会重置${RESET_LIST}为默认值。是否确定重置`}
        confirmLabel="确定重置"
        danger
        onConfirm={reset}
        onCancel={() => setConfirmOpen(false)}
      />
    </>
  );
}
