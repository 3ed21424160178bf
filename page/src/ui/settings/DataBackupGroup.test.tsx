import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DataBackupGroup } from './DataBackupGroup';

afterEach(cleanup);

function renderGroup() {
  const actions = { exportJson: vi.fn(), exportMarkdown: vi.fn(), importFile: vi.fn() };
  render(<DataBackupGroup actions={actions} />);
  return actions;
}

describe('data backup group', () => {
  it.each([
    [{ progress: null, lastExport: null }, null],
    [
      { progress: { kind: 'export', done: 120000, total: 220001 }, lastExport: null },
      '正在导出… 120,000 / 220,001 条记录',
    ],
    [
      {
        progress: { kind: 'import', done: 0, total: 7 },
        lastExport: { fileName: 'kesto-corpus-2027-01-05.json', folder: null },
      },
      '正在导入… 0 / 7 条记录',
    ],
    [
      { progress: null, lastExport: { fileName: 'kesto-corpus-2027-01-05.json', folder: null } },
      '已导出 kesto-corpus-2027-01-05.json，保存在下载文件夹',
    ],
    [
      { progress: null, lastExport: { fileName: 'kesto-corpus-2027-01-05 (1).md', folder: '/home/u/下载' } },
      '已导出 kesto-corpus-2027-01-05 (1).md，保存在 /home/u/下载',
    ],
  ] as const)('with %j the status line reads %s', (status, line) => {
    const actions = { exportJson: vi.fn(), exportMarkdown: vi.fn(), importFile: vi.fn() };
    render(<DataBackupGroup actions={actions} status={status} />);
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(line);
    const bar = screen.queryByRole('progressbar');
    expect(bar?.getAttribute('value') ?? null).toBe(status.progress ? String(status.progress.done) : null);
  });

  it.each([
    ['JSON', 'exportJson'],
    ['Markdown', 'exportMarkdown'],
    ['取消', null],
  ] as const)('the format dialog button %s starts its export (if any) and closes', async (button, action) => {
    const actions = renderGroup();
    fireEvent.click(screen.getByRole('button', { name: '导出' }));
    expect(screen.getByRole('dialog', { name: '选择导出格式' }).textContent).toContain(
      '选择导出的文件格式：',
    );
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(actions.exportJson).toHaveBeenCalledTimes(action === 'exportJson' ? 1 : 0);
    expect(actions.exportMarkdown).toHaveBeenCalledTimes(action === 'exportMarkdown' ? 1 : 0);
  });

  it('opens the picker for json files, hands the picked file on, and clears the picker for the next pick', () => {
    const actions = renderGroup();
    const picker = screen.getByLabelText<HTMLInputElement>('选择要导入的备份文件');
    expect(picker.accept).toBe('.json,application/json');
    const opened = vi.spyOn(picker, 'click');
    fireEvent.click(screen.getByRole('button', { name: '导入' }));
    expect(opened).toHaveBeenCalledOnce();

    const file = new File(['{}'], 'kesto-corpus-2025-01-01.json', { type: 'application/json' });
    const cleared = vi.fn();
    Object.defineProperty(picker, 'files', { value: [file], configurable: true });
    Object.defineProperty(picker, 'value', {
      get: () => 'C:\\fakepath\\x.json',
      set: cleared,
      configurable: true,
    });
    fireEvent.change(picker);
    expect(actions.importFile).toHaveBeenCalledWith(file);
    expect(cleared).toHaveBeenCalledWith('');
  });
});
