import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, type MockInstance, vi } from 'vitest';
import { createApp } from '../../app';
import { renderInApp } from '../../app/testing';
import { type Conversation, DEFAULT_SETTINGS, LAYOUT_DEFAULTS, type Settings } from '../../store';
import { MODAL_ATTR } from '../shared';
import { SettingsDialog } from './SettingsDialog';

const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

let updateSettings: MockInstance<typeof workbench.updateSettings>;
let showToast: MockInstance<typeof workbench.showToast>;

/** Stands in for the store's write: the patch reaches the state once the write is done. */
function storeWrites() {
  updateSettings.mockImplementation(async (patch) => {
    workbench.api.setState({ settings: { ...workbench.getState().settings, ...patch } });
  });
}

function setSettings(patch: Partial<Settings>) {
  act(() => workbench.api.setState({ settings: { ...DEFAULT_SETTINGS, ...patch } }));
}

beforeEach(() => {
  workbench.api.setState({ settings: { ...DEFAULT_SETTINGS }, conversations: [] });
  updateSettings = vi.spyOn(workbench, 'updateSettings');
  showToast = vi.spyOn(workbench, 'showToast').mockImplementation(() => undefined);
  storeWrites();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function openDialog() {
  const onClose = vi.fn();
  const utils = render(<SettingsDialog open onClose={onClose} />);
  return {
    onClose,
    setOpen: (open: boolean) => utils.rerender(<SettingsDialog open={open} onClose={onClose} />),
  };
}

const section = (label: string) =>
  within(screen.getByRole('navigation', { name: '设置分区' })).getByRole('button', { name: label });

describe('settings dialog frame', () => {
  it('keeps the section across closing and reopening; a new view starts at the first', () => {
    const { setOpen } = openDialog();
    expect(section('编辑器外观').getAttribute('aria-current')).toBe('page');
    fireEvent.click(section('快捷键'));
    setOpen(false);
    expect(screen.queryByRole('dialog')).toBeNull();
    setOpen(true);
    expect(section('快捷键').getAttribute('aria-current')).toBe('page');
    expect(section('编辑器外观').hasAttribute('aria-current')).toBe(false);
    cleanup();
    openDialog();
    expect(section('编辑器外观').getAttribute('aria-current')).toBe('page');
  });
});

describe('editor appearance', () => {
  it('marks the swatch of the stored colour, or the custom field with "当前"', () => {
    openDialog();
    const row = screen.getByText('编辑框字体颜色').closest('.settings-row') as HTMLElement;
    expect(within(row).getByRole('button', { name: '选择颜色 #4a5568' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    expect(within(row).queryByText('当前')).toBeNull();

    fireEvent.change(screen.getByLabelText('自定义字体颜色'), { target: { value: '#123456' } });
    expect(updateSettings).toHaveBeenCalledWith({ editorTextColor: '#123456' });
    setSettings({ editorTextColor: '#123456' });
    expect(within(row).getByText('当前')).toBeTruthy();
    expect(within(row).queryAllByRole('button', { pressed: true })).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: '选择 Markdown 渲染颜色 #7a3b8f' }));
    expect(updateSettings).toHaveBeenLastCalledWith({ markdownAccentColor: '#7a3b8f' });
  });

  it('stores every slider movement and shows the stored size again when a write fails', async () => {
    openDialog();
    const slider = screen.getByRole('slider', { name: '编辑框字体大小' }) as HTMLInputElement;
    fireEvent.change(slider, { target: { value: '31' } });
    expect(updateSettings).toHaveBeenCalledWith({ editorFontSize: 31 });
    await act(async () => undefined);
    expect(screen.getByText('31px')).toBeTruthy();

    updateSettings.mockRejectedValueOnce(new Error('write failed'));
    fireEvent.change(slider, { target: { value: '40' } });
    expect(screen.getByText('40px')).toBeTruthy(); // shown while the write is on its way
    await act(async () => undefined);
    expect(screen.getByText('31px')).toBeTruthy();
    expect(slider.value).toBe('31');
    expect(showToast).not.toHaveBeenCalled();
  });
});

describe('layout section', () => {
  it('flips a switch with a one-field patch', async () => {
    openDialog();
    fireEvent.click(section('布局'));
    const actionRow = screen.getByRole('switch', { name: '显示按钮行' });
    fireEvent.click(actionRow);
    expect(updateSettings).toHaveBeenCalledWith({ showActionRow: false });
    await act(async () => undefined);
    expect(actionRow.getAttribute('aria-checked')).toBe('false');
    fireEvent.change(screen.getByRole('combobox', { name: '回车键行为' }), { target: { value: 'none' } });
    expect(updateSettings).toHaveBeenLastCalledWith({ enterBehavior: 'none' });
  });

  it('resets the layout defaults in one patch after the confirmation, with the toast at once', async () => {
    updateSettings.mockImplementation(() => new Promise(() => undefined)); // a write that never ends
    openDialog();
    fireEvent.click(section('布局'));
    fireEvent.click(screen.getByRole('button', { name: '恢复默认' }));
    const confirm = screen.getByRole('alertdialog', { name: '恢复默认' });
    expect(confirm.textContent).toContain(
      '本次重置会重置分栏显隐、宽度、输入框高度、字体大小、编辑框 / Markdown 渲染颜色与快捷键为默认值。是否确定重置',
    );
    expect(updateSettings).not.toHaveBeenCalled();
    fireEvent.click(within(confirm).getByRole('button', { name: '确定重置' }));
    expect(updateSettings).toHaveBeenCalledTimes(1);
    expect(updateSettings.mock.calls[0][0]).toEqual(LAYOUT_DEFAULTS);
    expect(showToast).toHaveBeenCalledWith('已恢复默认', 'info');
    await act(async () => undefined);
    expect(confirm.getAttribute(MODAL_ATTR)).toBe('closing');
  });
});

describe('shortcut recorder', () => {
  const field = (label: string) => screen.getByLabelText(`录制「${label}」快捷键`) as HTMLInputElement;

  it('records on focus, refuses a clash, ignores unrecordable presses, stores F5', async () => {
    const { onClose } = openDialog();
    fireEvent.click(section('快捷键'));
    const send = field('发送');
    expect(send.value).toBe('右Ctrl+Enter');
    fireEvent.focus(send);
    expect(send.value).toBe('按下组合键…');

    const clash = fireEvent.keyDown(send, { key: 'Enter', altKey: true });
    expect(clash).toBe(false); // consumed
    expect(showToast).toHaveBeenCalledWith('快捷键与「挂起」冲突', 'error');
    expect(fireEvent.keyDown(send, { key: 'k' })).toBe(false);
    expect(fireEvent.keyDown(send, { key: 'Control', ctrlKey: true })).toBe(false);
    expect(updateSettings).not.toHaveBeenCalled();
    expect(send.value).toBe('按下组合键…');

    fireEvent.keyDown(send, { key: 'F5' });
    expect(updateSettings).toHaveBeenCalledWith({ sendShortcut: 'F5' });
    await act(async () => undefined);
    expect(send.value).toBe('F5');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('ends on Escape without change and without the dialog seeing it; leaves Tab alone', () => {
    const { onClose } = openDialog();
    fireEvent.click(section('快捷键'));
    const seen: string[] = [];
    const listener = (event: KeyboardEvent) => seen.push(event.key);
    window.addEventListener('keydown', listener);
    const park = field('挂起');
    act(() => park.focus());
    expect(park.value).toBe('按下组合键…');
    fireEvent.keyDown(park, { key: 'Escape' });
    expect(park.value).toBe('Alt+Enter');
    expect(onClose).not.toHaveBeenCalled();
    // A click on the still-focused field records again.
    fireEvent.click(park);
    expect(park.value).toBe('按下组合键…');
    fireEvent.keyDown(park, { key: 'Tab' });
    window.removeEventListener('keydown', listener);
    expect(seen).toEqual(['Tab']);
    act(() => park.blur());
    expect(park.value).toBe('Alt+Enter');
    expect(updateSettings).not.toHaveBeenCalled();
  });

  it('"恢复默认" checks the default against the other rows', () => {
    setSettings({ sendShortcut: 'F6', parkShortcut: 'Ctrl+Enter', fullscreenShortcut: 'F7' });
    openDialog();
    fireEvent.click(section('快捷键'));
    const [sendReset, , fullscreenReset] = screen.getAllByRole('button', { name: '恢复默认' });
    expect(sendReset.getAttribute('title')).toBe('恢复默认（右Ctrl+Enter）');
    fireEvent.click(sendReset);
    expect(showToast).toHaveBeenCalledWith('快捷键与「挂起」冲突', 'error');
    expect(updateSettings).not.toHaveBeenCalled();
    fireEvent.click(fullscreenReset);
    expect(updateSettings).toHaveBeenCalledWith({ fullscreenShortcut: 'F3' });
  });
});

describe('archived conversations', () => {
  const conversation = (id: string, title: string, archived: boolean): Conversation => ({
    id,
    title,
    color: '',
    tags: [],
    pinned: false,
    aboveLine: false,
    draft: '',
    order: 1000,
    selectedFixedVersionId: null,
    archived,
    createdAt: 1,
    updatedAt: 1,
  });

  it('lists only archived ones and says so when there are none', () => {
    workbench.api.setState({ conversations: [conversation('a', '进行中', false)] });
    openDialog();
    fireEvent.click(section('已归档对话'));
    expect(screen.getByText('暂无已归档对话')).toBeTruthy();
    expect(screen.queryByText('进行中')).toBeNull();
  });

  it('disables every "恢复" while one restore runs, and reports a failure', async () => {
    workbench.api.setState({
      conversations: [
        conversation('a', '旧方案', true),
        conversation('b', '进行中', false),
        conversation('c', '草稿', true),
      ],
    });
    let fail: (error: Error) => void = () => undefined;
    const restore = vi
      .spyOn(workbench, 'setConversationArchived')
      .mockImplementation(() => new Promise((_resolve, reject) => (fail = reject)));
    openDialog();
    fireEvent.click(section('已归档对话'));
    const buttons = screen.getAllByRole('button', { name: '恢复' });
    expect(buttons).toHaveLength(2);
    fireEvent.click(buttons[1]);
    expect(restore).toHaveBeenCalledWith('c', false);
    for (const b of screen.getAllByRole('button', { name: '恢复' }))
      expect((b as HTMLButtonElement).disabled).toBe(true);

    await act(async () => fail(new Error('写入失败')));
    expect(showToast).toHaveBeenCalledWith('恢复失败，请重试', 'error');
    for (const b of screen.getAllByRole('button', { name: '恢复' }))
      expect((b as HTMLButtonElement).disabled).toBe(false);
  });
});
