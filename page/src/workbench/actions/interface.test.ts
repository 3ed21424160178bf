import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { currentDatabase, DEFAULT_SETTINGS } from '../../store';
import type { WorkbenchStore } from '../store';
import { freshWorkbench } from '../testSupport';

let wb: WorkbenchStore;

beforeEach(async () => {
  wb = await freshWorkbench();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('toasts, search, full screen', () => {
  it('each toast lives 2600 ms from its own appearance and can be dismissed by id', async () => {
    vi.useFakeTimers();
    wb.showToast('one');
    vi.advanceTimersByTime(400);
    wb.showToast('two', 'success');
    vi.advanceTimersByTime(400);
    wb.showToast('three', 'error');
    expect(wb.getState().toasts.map((t) => t.id)).toEqual([1, 2, 3]);
    wb.dismissToast(2);
    wb.dismissToast(99);
    expect(wb.getState().toasts.map((t) => t.message)).toEqual(['one', 'three']);
    vi.advanceTimersByTime(1800);
    expect(wb.getState().toasts.map((t) => t.message)).toEqual(['three']);
    vi.advanceTimersByTime(799);
    expect(wb.getState().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(wb.getState().toasts).toEqual([]);
  });

  it('a blank search clears the highlight and scroll request but keeps the text', () => {
    wb.api.setState({ highlightMessageId: 'm', highlightQuery: 'q', pendingScroll: { messageId: 'm' } });
    wb.setSearch('abc');
    expect(wb.getState()).toMatchObject({
      search: 'abc',
      highlightMessageId: 'm',
      pendingScroll: { messageId: 'm' },
    });
    wb.setSearch('  ');
    expect(wb.getState()).toMatchObject({
      search: '  ',
      highlightMessageId: null,
      highlightQuery: '',
      pendingScroll: null,
    });
  });

  it('toggles full screen and consumes the scroll request', () => {
    wb.toggleFullscreen();
    expect(wb.getState().fullscreen).toBe(true);
    wb.api.setState({ pendingScroll: { parkedId: 'p' } });
    wb.consumePendingScroll();
    expect(wb.getState().pendingScroll).toBeNull();
  });
});

describe('updateSettings', () => {
  it('writes the patch and merges it into the state', async () => {
    await wb.init();
    await wb.updateSettings({ editorFontSize: 30 });
    expect(wb.getState().settings.editorFontSize).toBe(30);
    expect((await currentDatabase().settings.get('app'))?.editorFontSize).toBe(30);
  });

  it('writes to the database of the moment it was asked, but leaves the state of a newer epoch alone', async () => {
    await wb.init();
    const pending = wb.updateSettings({ editorFontSize: 40 });
    wb.api.setState({ dbEpoch: 5 });
    await pending;
    expect(wb.getState().settings.editorFontSize).toBe(DEFAULT_SETTINGS.editorFontSize);
    expect((await currentDatabase().settings.get('app'))?.editorFontSize).toBe(40);
  });

  it('reveals the list pane before the setting is stored, then stores it', async () => {
    await wb.init();
    await wb.updateSettings({ leftHidden: true });
    const pending = wb.revealListPane();
    expect(wb.getState().settings.leftHidden).toBe(false);
    await pending;
    expect((await currentDatabase().settings.get('app'))?.leftHidden).toBe(false);
  });

  it('binds the AI key to its address on every write', async () => {
    await wb.init();
    await wb.updateSettings({ aiApiKey: 'sk-1', aiKeyVerified: true });
    await wb.updateSettings({ aiBaseUrl: 'https://other.test/v1' });
    expect(wb.getState().settings).toMatchObject({ aiApiKey: '', aiKeyVerified: false });
    expect(await currentDatabase().settings.get('app')).toMatchObject({
      aiApiKey: '',
      aiKeyBaseUrl: 'https://other.test/v1',
    });
  });
});
