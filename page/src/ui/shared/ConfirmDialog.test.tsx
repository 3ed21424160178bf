import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CONFIRM_EXIT_MS, ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
import { Modal } from './Modal';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const frame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

function setup(props: Partial<ConfirmDialogProps> = {}) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  const all = { open: true, title: '删除对话？', message: '删除后无法恢复。', onConfirm, onCancel, ...props };
  const utils = render(<ConfirmDialog {...all} />);
  return {
    onConfirm,
    onCancel,
    rerender: (p: Partial<ConfirmDialogProps>) => utils.rerender(<ConfirmDialog {...all} {...p} />),
  };
}

describe('ConfirmDialog', () => {
  it('focuses "取消" a frame after opening, yet Enter confirms', async () => {
    const { onConfirm, onCancel } = setup();
    await frame();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '取消' }));
    const notPrevented = fireEvent.keyDown(document.activeElement as Element, { key: 'Enter' });
    expect(notPrevented).toBe(false);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).not.toHaveBeenCalled();
  });

  it('leaves focus on the confirm button when it got there before the first focus ran', async () => {
    setup({ confirmLabel: '永久删除' });
    const confirm = screen.getByRole('button', { name: '永久删除' });
    act(() => confirm.focus());
    await frame();
    await frame();
    expect(document.activeElement).toBe(confirm);
  });

  it('cancels on Escape and on a backdrop press', () => {
    const { onCancel } = setup();
    fireEvent.keyDown(window, { key: 'Escape' });
    const box = screen.getByRole('alertdialog');
    fireEvent.mouseDown(box);
    fireEvent.mouseDown(box.parentElement as HTMLElement);
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it('cycles Tab over its two buttons', async () => {
    setup();
    await frame();
    const cancel = screen.getByRole('button', { name: '取消' });
    const confirm = screen.getByRole('button', { name: '删除' });
    fireEvent.keyDown(cancel, { key: 'Tab' });
    expect(document.activeElement).toBe(confirm);
    fireEvent.keyDown(confirm, { key: 'Tab' });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(confirm);
  });

  it('shows its texts, a danger-coloured confirm by default and a plain one when not', () => {
    const { rerender } = setup();
    expect(screen.getByRole('alertdialog', { name: '删除对话？' }).textContent).toContain('删除后无法恢复。');
    expect(screen.getByRole('button', { name: '删除' }).className).toContain('k-btn--danger-fill');
    rerender({ danger: false, confirmLabel: '确定' });
    expect(screen.getByRole('button', { name: '确定' }).className).not.toContain('danger');
  });

  it('stays 160 ms after closing, ignoring keys, then disappears', () => {
    vi.useFakeTimers();
    const { onConfirm, rerender } = setup();
    rerender({ open: false });
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onConfirm).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(CONFIRM_EXIT_MS - 1));
    expect(screen.queryByRole('alertdialog')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('works again when reopened while still fading out', async () => {
    const { onConfirm, rerender } = setup();
    rerender({ open: false });
    rerender({ open: true });
    await frame();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '取消' }));
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('is the topmost modal over a dialog: Escape cancels it and leaves the dialog open', () => {
    const onClose = vi.fn();
    const onCancel = vi.fn();
    render(
      <>
        <Modal open title="设置" onClose={onClose} />
        <ConfirmDialog open title="确认" onConfirm={() => {}} onCancel={onCancel} />
      </>,
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('gives focus back to the element that had it', async () => {
    render(<button type="button">opener</button>);
    const opener = screen.getByRole('button', { name: 'opener' });
    opener.focus();
    const { rerender } = setup();
    await frame();
    rerender({ open: false });
    expect(document.activeElement).toBe(opener);
  });
});
