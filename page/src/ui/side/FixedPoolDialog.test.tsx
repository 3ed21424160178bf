import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, initialWorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import type { FixedVersion } from '../../store';
import { makeFixedVersion } from '../../store/testing';
import { FixedPoolDialog } from './FixedPoolDialog';
import { openFixedPoolDialog, useFixedPoolDialog } from './fixedPoolDialogSignal';

const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

const fixed = (id: string, name: string, content: string) =>
  makeFixedVersion(id, { name, content, updatedAt: 0 });

function showPool(fixedVersions: FixedVersion[]) {
  act(() => {
    workbench.api.setState({ ...initialWorkbenchState(), ready: true, fixedVersions });
  });
  render(<FixedPoolDialog />);
  act(() => openFixedPoolDialog());
  return screen.getByRole('dialog', { name: '固定内容池' });
}

const cardOf = (pool: HTMLElement, id: string) =>
  pool.querySelector(`[data-fixed-id="${id}"]`) as HTMLElement;

beforeEach(() => {
  act(() => useFixedPoolDialog.getState().setOpen(false));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('fixed content pool', () => {
  it('shows the empty text, and 新增 makes a "新版本" without content', () => {
    const create = vi.spyOn(workbench, 'createFixedVersion').mockResolvedValue(null);
    const pool = showPool([]);
    expect(within(pool).getByText('暂无固定内容。新建后可在输入区为对话选用。')).toBeTruthy();
    fireEvent.click(within(pool).getByRole('button', { name: '新增' }));
    expect(create).toHaveBeenCalledWith('新版本', '');
  });

  it('previews non-blank contents only, on one line of words', () => {
    const pool = showPool([fixed('a', '甲', '第一段\n\n  第二段 '), fixed('b', '乙', ' \n ')]);
    expect(cardOf(pool, 'a').querySelector('.pool-preview')?.textContent).toBe('第一段 第二段');
    expect(cardOf(pool, 'b').querySelector('.pool-preview')).toBeNull();
  });

  it('saves a cleared name as no change and stores only the changed text', () => {
    const update = vi.spyOn(workbench, 'updateFixedVersion').mockResolvedValue();
    const pool = showPool([fixed('a', '常规', '旧正文')]);
    const card = cardOf(pool, 'a');
    fireEvent.click(within(card).getByRole('button', { name: '编辑' }));
    fireEvent.change(within(card).getByLabelText('版本名称'), { target: { value: '  ' } });
    fireEvent.change(within(card).getByLabelText('固定内容正文'), { target: { value: '新正文' } });
    fireEvent.click(within(card).getByRole('button', { name: '保存' }));
    expect(update).toHaveBeenCalledWith('a', { content: '新正文' });
    expect(within(card).queryByLabelText('版本名称')).toBeNull();

    // Saving with nothing changed stores nothing but still ends edit mode.
    update.mockClear();
    act(() => workbench.api.setState({ fixedVersions: [fixed('a', '常规', '新正文')] }));
    fireEvent.click(within(card).getByRole('button', { name: '编辑' }));
    fireEvent.click(within(card).getByRole('button', { name: '保存' }));
    expect(update).not.toHaveBeenCalled();
    expect(within(card).getByRole('button', { name: '编辑' })).toBeTruthy();
  });

  it('keeps what was typed after 取消 without storing it', () => {
    const update = vi.spyOn(workbench, 'updateFixedVersion');
    const pool = showPool([fixed('a', '常规', '正文')]);
    const card = cardOf(pool, 'a');
    fireEvent.click(within(card).getByRole('button', { name: '编辑' }));
    fireEvent.change(within(card).getByLabelText('版本名称'), { target: { value: '草稿名' } });
    fireEvent.click(within(card).getByRole('button', { name: '取消' }));
    expect(update).not.toHaveBeenCalled();
    expect(card.querySelector('.pool-name')?.textContent).toBe('常规');
    fireEvent.click(within(card).getByRole('button', { name: '编辑' }));
    expect((within(card).getByLabelText('版本名称') as HTMLInputElement).value).toBe('草稿名');
  });

  it('copies and, after confirming, deletes', async () => {
    const copy = vi.spyOn(workbench, 'copyFixedContent').mockResolvedValue();
    const remove = vi.spyOn(workbench, 'deleteFixedVersion').mockResolvedValue();
    const pool = showPool([fixed('a', '常规', '正文')]);
    const card = cardOf(pool, 'a');
    fireEvent.click(within(card).getByRole('button', { name: '复制固定内容' }));
    expect(copy).toHaveBeenCalledWith('a');

    fireEvent.click(within(card).getByRole('button', { name: '删除' }));
    const confirm = screen.getByRole('alertdialog', { name: '删除固定内容' });
    expect(confirm.textContent).toContain('确认删除固定内容「常规」？引用它的对话将回退为「无」。');
    fireEvent.click(within(confirm).getByRole('button', { name: '删除' }));
    expect(remove).toHaveBeenCalledWith('a');
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    // The pool stays open behind the confirmation.
    expect(screen.getByRole('dialog', { name: '固定内容池' })).toBe(pool);
  });
});
