import { afterEach, describe, expect, it, vi } from 'vitest';
import { conversationRepo, currentDatabase, fixedVersionRepo, messageRepo } from '../../store';
import { draftOf } from '../draftMerge';
import {
  failingClipboard,
  fakeClipboard,
  heldClipboard,
  loadedLibrary,
  refusingCopyCommand,
  restoreClipboard,
  toastsOf,
} from './messages.fixtures';

const PAD = '\n'.repeat(8);

afterEach(() => {
  restoreClipboard();
  vi.useRealTimers();
});

describe('sendMessage', () => {
  it('copies draft and fixed content, stores the draft alone and starts a blank draft', async () => {
    const draft = `1. task${PAD}`;
    const { wb, active } = await loadedLibrary(draft);
    const clipboard = fakeClipboard();
    const before = wb.getState().draftResetSeq;

    await wb.sendMessage();

    expect(clipboard.written).toEqual([`${draft}\n\nRules`]);
    const stored = await messageRepo.listByConversation(active.id);
    expect(stored.map((m) => m.content)).toEqual([draft]);
    const s = wb.getState();
    expect(s.messages.map((m) => m.id)).toEqual(stored.map((m) => m.id));
    expect(s.draft).toBe(PAD);
    expect(s.drafts[active.id]).toBe(PAD);
    expect(s.draftResetSeq).toBe(before + 1);
    expect((await conversationRepo.get(active.id))?.draft).toBe(PAD);
    expect(toastsOf(wb)).toEqual([['已合并复制到剪贴板', 'success']]);
    // Sending leaves the selection alone.
    expect(s.conversations.find((c) => c.id === active.id)?.selectedFixedVersionId).toBe(
      active.selectedFixedVersionId,
    );
  });

  it.each([
    ['a fixed content of only spaces', 'spaces'],
    ['no selection', 'none'],
    ['a selection that names no fixed content', 'dangling'],
  ])('with %s the clipboard gets the draft alone', async (_label, kind) => {
    const { wb, active } = await loadedLibrary('hello');
    let selected: string | null = null;
    if (kind === 'spaces') selected = (await fixedVersionRepo.create('blank', '   ')).id;
    if (kind === 'dangling') selected = 'gone';
    wb.api.setState({
      conversations: wb
        .getState()
        .conversations.map((c) => (c.id === active.id ? { ...c, selectedFixedVersionId: selected } : c)),
      fixedVersions: await fixedVersionRepo.list(),
    });
    const clipboard = fakeClipboard();
    await wb.sendMessage();
    expect(clipboard.written).toEqual(['hello']);
  });

  it.each(['', '   ', '\n\n\n', ' \t\n'])('does nothing for the blank draft %j', async (draft) => {
    const { wb, active } = await loadedLibrary(draft);
    const clipboard = fakeClipboard();
    await wb.sendMessage();
    expect(clipboard.writeText).not.toHaveBeenCalled();
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect(wb.getState().toasts).toEqual([]);
  });

  it.each([
    ['the error message', new Error('denied by policy'), 'denied by policy'],
    ['复制失败 when the error has no message', new Error(''), '复制失败'],
    ['复制失败 for a bare rejection', undefined, '复制失败'],
  ])('a failed clipboard write records nothing, keeps the draft and shows %s', async (_l, error, text) => {
    const { wb, active } = await loadedLibrary('keep me');
    failingClipboard(error);
    await wb.sendMessage();
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect(wb.getState().draft).toBe('keep me');
    expect(wb.getState().messages).toEqual([]);
    expect(toastsOf(wb)).toEqual([[text, 'error']]);
  });

  it('without host and asynchronous clipboard a refused copy command shows the browser refusal', async () => {
    const { wb, active } = await loadedLibrary('keep me');
    const exec = refusingCopyCommand();
    await wb.sendMessage();
    expect(exec).toHaveBeenCalledWith('copy');
    expect(toastsOf(wb)).toEqual([['复制失败：浏览器拒绝了剪贴板写入', 'error']]);
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect(wb.getState().draft).toBe('keep me');
  });

  it.each([
    ['the active conversation changes', 'select'],
    ['the database epoch changes', 'epoch'],
    ['the state stops being ready', 'ready'],
  ])('records nothing when %s while the clipboard write is awaited', async (_label, change) => {
    const { wb, active, other } = await loadedLibrary('in flight');
    const clipboard = heldClipboard();
    const sending = wb.sendMessage();
    expect(clipboard.writeText).toHaveBeenCalledWith('in flight\n\nRules');
    if (change === 'select') await wb.selectConversation(other.id);
    if (change === 'epoch') wb.api.setState({ dbEpoch: wb.getState().dbEpoch + 1 });
    if (change === 'ready') wb.api.setState({ ready: false });
    const before = wb.getState();
    clipboard.release();
    await sending;
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect(await messageRepo.listByConversation(other.id)).toEqual([]);
    expect(wb.getState()).toBe(before);
    expect((await conversationRepo.get(active.id))?.draft).not.toBe(PAD);
  });

  it('cancels the pending draft save, so the old draft never overwrites the blank one', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { wb, active } = await loadedLibrary('');
    fakeClipboard();
    wb.setDraft('typed just now');
    await wb.sendMessage();
    await vi.advanceTimersByTimeAsync(1000);
    expect((await conversationRepo.get(active.id))?.draft).toBe(PAD);
    expect(wb.getState().draft).toBe(PAD);
    expect(wb.machinery.drafts.pendingConversationIds(currentDatabase()).has(active.id)).toBe(false);
  });

  it('waits for draft writes already on their way before writing the blank draft', async () => {
    const { wb, active } = await loadedLibrary('');
    fakeClipboard();
    // Two writes queued one behind the other when the send starts.
    wb.scheduleDraftSave(active.id, 'first');
    void wb.flushDraftSave();
    wb.setDraft('second');
    void wb.flushDraftSave();
    await wb.sendMessage();
    await wb.machinery.drafts.idle();
    expect((await conversationRepo.get(active.id))?.draft).toBe(PAD);
  });

  it('a blank draft that cannot be written takes the message back with it', async () => {
    const { wb, active } = await loadedLibrary('keep me');
    fakeClipboard();
    const table = currentDatabase().conversations;
    const refuse = () => {
      throw new Error('disk full');
    };
    table.hook('updating', refuse);
    try {
      await wb.sendMessage();
    } finally {
      table.hook('updating').unsubscribe(refuse);
    }
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect((await conversationRepo.get(active.id))?.draft).not.toBe(PAD);
    expect(wb.getState()).toMatchObject({ draft: 'keep me', messages: [] });
    expect(toastsOf(wb)).toEqual([]);
  });
});

describe('actions on sent messages', () => {
  async function withMessages(contents: string[]) {
    const lib = await loadedLibrary('draft');
    for (const content of contents) await messageRepo.create(lib.active.id, content);
    await lib.wb.reloadAll();
    return { ...lib, ids: lib.wb.getState().messages.map((m) => m.id) };
  }

  it('copying appends the fixed content selected now, not the one of the time of sending', async () => {
    const { wb, active, ids } = await withMessages(['old prompt']);
    const other = await wb.createFixedVersion('New', 'New rules');
    await wb.setConversationFixedVersion(active.id, other?.id ?? null);
    const clipboard = fakeClipboard();
    await wb.copyMessage(ids[0]);
    await wb.copyMessage('unknown');
    expect(clipboard.written).toEqual(['old prompt\n\nNew rules']);
    expect(toastsOf(wb)).toEqual([['已复制（含固定内容）', 'success']]);
    failingClipboard(new Error('nope'));
    await wb.copyMessage(ids[0]);
    expect(toastsOf(wb)[1]).toEqual(['nope', 'error']);
  });

  it('refilling replaces the whole draft and removes the message with its tombstone', async () => {
    const { wb, active, ids } = await withMessages(['first', 'second']);
    wb.setDraft('other text');
    await wb.backfillMessage(ids[0]);
    expect(wb.getState().draft).toBe('first');
    expect(draftOf(wb.getState(), active.id)).toBe('first');
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['second']);
    expect((await messageRepo.listByConversation(active.id)).map((m) => m.content)).toEqual(['second']);
    expect(await currentDatabase().tombstones.get(`messages:${ids[0]}`)).toBeDefined();
  });

  it('reorders, stars and deletes through the database and shows the result', async () => {
    const { wb, active, ids } = await withMessages(['a', 'b', 'c']);
    await wb.reorderMessages([ids[2], ids[0], ids[1]]);
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['c', 'a', 'b']);
    expect((await messageRepo.listByConversation(active.id)).map((m) => m.order)).toEqual([1000, 2000, 3000]);

    await wb.toggleStarMessage(ids[0]);
    expect(wb.getState().messages.find((m) => m.id === ids[0])?.starred).toBe(true);
    expect((await currentDatabase().messages.get(ids[0]))?.starred).toBe(true);
    await wb.toggleStarMessage(ids[0]);
    expect((await currentDatabase().messages.get(ids[0]))?.starred).toBe(false);

    await wb.deleteMessage(ids[1]);
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['c', 'a']);
  });

  it('unknown ids, a missing conversation and a switch under way change nothing', async () => {
    const { wb, active, ids } = await withMessages(['a']);
    await wb.deleteMessage('unknown');
    await wb.toggleStarMessage('unknown');
    await wb.backfillMessage('unknown');
    wb.machinery.dbSwitchDepth = 1;
    await wb.deleteMessage(ids[0]);
    await wb.toggleStarMessage(ids[0]);
    wb.machinery.dbSwitchDepth = 0;
    expect(await currentDatabase().tombstones.count()).toBe(0);
    expect((await messageRepo.listByConversation(active.id))[0].starred).toBe(false);
    expect(wb.getState().draft).toBe('draft');
  });

  it('a delete whose context changed meanwhile stays written but leaves the state alone', async () => {
    const { wb, active, ids } = await withMessages(['a']);
    const deleting = wb.deleteMessage(ids[0]);
    wb.api.setState({ dbEpoch: wb.getState().dbEpoch + 1 });
    await deleting;
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect(wb.getState().messages.map((m) => m.id)).toEqual(ids);
  });
});
