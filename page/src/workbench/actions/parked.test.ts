import { afterEach, describe, expect, it, vi } from 'vitest';
import { conversationRepo, currentDatabase, messageRepo, parkedRepo } from '../../store';
import { appendToDraft } from '../appendToDraft';
import { draftOf } from '../draftMerge';
import {
  failingClipboard,
  fakeClipboard,
  heldClipboard,
  loadedLibrary,
  restoreClipboard,
  toastsOf,
} from './messages.fixtures';

const PAD = '\n'.repeat(8);

afterEach(() => {
  restoreClipboard();
  vi.useRealTimers();
});

async function withParked(items: string[], draft = 'draft') {
  const lib = await loadedLibrary(draft);
  for (const content of items) await parkedRepo.create(lib.active.id, content);
  await lib.wb.reloadAll();
  const ids = lib.wb.getState().parked.map((p) => p.id);
  return { ...lib, ids };
}

function parkedContents(wb: Awaited<ReturnType<typeof loadedLibrary>>['wb']): string[] {
  return wb.getState().parked.map((p) => p.content);
}

describe('appendToDraft', () => {
  it.each([
    ['the untouched starter loses its trailing space', `1. ${PAD}`, '1.\n\nidea'],
    ['a draft of only newlines is replaced', PAD, 'idea'],
    ['an empty draft is replaced', '', 'idea'],
    ['trailing white space gives way to one blank line', 'text \t\n\n', 'text\n\nidea'],
    ['leading white space stays', '  text', '  text\n\nidea'],
  ])('%s', (_label, draft, expected) => {
    expect(appendToDraft(draft, 'idea')).toBe(expected);
  });
});

describe('parkDraft', () => {
  it('parks the draft unchanged and untitled, blanks the draft and leaves the clipboard alone', async () => {
    const { wb, active } = await loadedLibrary(`idea${PAD}`);
    const clipboard = fakeClipboard();
    const seq = wb.getState().draftResetSeq;
    await wb.parkDraft();
    const stored = await parkedRepo.listByConversation(active.id);
    expect(stored.map((p) => [p.content, p.title])).toEqual([[`idea${PAD}`, '']]);
    expect(wb.getState()).toMatchObject({ draft: PAD, draftResetSeq: seq + 1 });
    expect(wb.getState().drafts[active.id]).toBe(PAD);
    expect(wb.getState().parked.map((p) => p.id)).toEqual(stored.map((p) => p.id));
    expect((await conversationRepo.get(active.id))?.draft).toBe(PAD);
    expect(toastsOf(wb)).toEqual([['挂起成功', 'success']]);
    expect(clipboard.writeText).not.toHaveBeenCalled();
  });

  it('the pending draft save cannot bring the parked text back into the record', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { wb, active } = await loadedLibrary('');
    wb.setDraft('parked text');
    await wb.parkDraft();
    await vi.advanceTimersByTimeAsync(1000);
    expect((await conversationRepo.get(active.id))?.draft).toBe(PAD);
  });

  it('does nothing for a blank draft or while a switch runs', async () => {
    const { wb, active } = await loadedLibrary(' \n\n');
    await wb.parkDraft();
    wb.setDraft('text');
    wb.machinery.dbSwitchDepth = 1;
    await wb.parkDraft();
    expect(await parkedRepo.listByConversation(active.id)).toEqual([]);
    expect(wb.getState().toasts).toEqual([]);
  });
});

describe('putting parked items back', () => {
  it('appends to the starter draft and removes the item with its tombstone', async () => {
    const { wb, active, ids } = await withParked(['idea', 'keep'], `1. ${PAD}`);
    await wb.backfillParked(ids[0]);
    expect(wb.getState().draft).toBe('1.\n\nidea');
    expect(draftOf(wb.getState(), active.id)).toBe('1.\n\nidea');
    expect(parkedContents(wb)).toEqual(['keep']);
    expect(await currentDatabase().tombstones.get(`parked:${ids[0]}`)).toBeDefined();
  });

  it('replaces a draft of only newlines', async () => {
    const { wb, ids } = await withParked(['idea'], PAD);
    await wb.backfillParked(ids[0]);
    expect(wb.getState().draft).toBe('idea');
  });
});

describe('pinning, reordering, deleting', () => {
  it('pinning the third item moves it to the top; unpinning returns it to its place', async () => {
    const { wb, ids } = await withParked(['a', 'b', 'c']);
    await wb.togglePinParked(ids[2]);
    expect(parkedContents(wb)).toEqual(['c', 'a', 'b']);
    await wb.togglePinParked(ids[2]);
    expect(parkedContents(wb)).toEqual(['a', 'b', 'c']);
  });

  it('an unpinned item dragged above a pinned one returns below it', async () => {
    const { wb, ids } = await withParked(['a', 'b', 'c']);
    await wb.togglePinParked(ids[0]);
    await wb.reorderParked([ids[2], ids[0], ids[1]]);
    expect(parkedContents(wb)).toEqual(['a', 'c', 'b']);
  });

  it('deletes with a tombstone; an unknown id writes nothing', async () => {
    const { wb, active, ids } = await withParked(['a', 'b']);
    await wb.deleteParked('unknown');
    expect(await currentDatabase().tombstones.count()).toBe(0);
    await wb.deleteParked(ids[0]);
    expect(parkedContents(wb)).toEqual(['b']);
    expect((await parkedRepo.listByConversation(active.id)).map((p) => p.content)).toEqual(['b']);
    expect(await currentDatabase().tombstones.get(`parked:${ids[0]}`)).toBeDefined();
  });
});

describe('convertParkedToSend', () => {
  it('copies with the fixed content, adds one message at the end and leaves the draft alone', async () => {
    const { wb, active, ids } = await withParked(['idea', 'other'], 'my draft');
    await messageRepo.create(active.id, 'earlier');
    await wb.reloadAll();
    const clipboard = fakeClipboard();
    await wb.convertParkedToSend(ids[0]);
    expect(clipboard.written).toEqual(['idea\n\nRules']);
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['earlier', 'idea']);
    expect(parkedContents(wb)).toEqual(['other']);
    expect(wb.getState().draft).toBe('my draft');
    expect(toastsOf(wb)).toEqual([['已转为发送并复制', 'success']]);
  });

  it('a failed clipboard write records nothing and shows the error', async () => {
    const { wb, active, ids } = await withParked(['idea']);
    failingClipboard(new Error(''));
    await wb.convertParkedToSend(ids[0]);
    expect(toastsOf(wb)).toEqual([['复制失败', 'error']]);
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect(await parkedRepo.listByConversation(active.id)).toHaveLength(1);
  });

  it('records nothing when the conversation changes while the clipboard write is awaited', async () => {
    const { wb, active, other, ids } = await withParked(['idea']);
    const clipboard = heldClipboard();
    const converting = wb.convertParkedToSend(ids[0]);
    await wb.selectConversation(other.id);
    clipboard.release();
    await converting;
    expect(await messageRepo.listByConversation(active.id)).toEqual([]);
    expect(await parkedRepo.listByConversation(active.id)).toHaveLength(1);
    expect(wb.getState().toasts).toEqual([]);
  });
});

describe('the parked dialogs', () => {
  it('creates with the title trimmed and the content as typed', async () => {
    const { wb, active } = await loadedLibrary();
    const { dbEpoch } = wb.getState();
    await wb.createParked({ conversationId: active.id, dbEpoch, title: '  T  ', content: ' body \n' });
    expect(wb.getState().parked.map((p) => [p.title, p.content])).toEqual([['T', ' body \n']]);
  });

  it.each([
    ['an account switch', 'epoch', '账号已切换，请重新打开新增'],
    ['a switch under way', 'switching', '账号已切换，请重新打开新增'],
    ['a change of conversation', 'conversation', '当前对话已切换，请重新确认后创建'],
    ['an empty body', 'empty', '正文不能为空'],
    ['a conversation deleted meanwhile', 'deleted', '当前对话不存在，无法新增挂起'],
  ])('creating fails after %s and creates nothing', async (_label, kind, message) => {
    const { wb, active, other } = await loadedLibrary();
    const input = { conversationId: active.id, dbEpoch: wb.getState().dbEpoch, title: '', content: 'x' };
    if (kind === 'epoch') wb.api.setState({ dbEpoch: input.dbEpoch + 1 });
    if (kind === 'switching') wb.machinery.dbSwitchDepth = 1;
    if (kind === 'conversation') await wb.selectConversation(other.id);
    if (kind === 'empty') input.content = ' \n\t';
    if (kind === 'deleted') await conversationRepo.remove(active.id);
    await expect(wb.createParked(input)).rejects.toThrow(message);
    expect(await currentDatabase().parkedItems.count()).toBe(0);
  });

  it('edits content and trimmed title; after a switch of conversation it fails and writes nothing', async () => {
    const { wb, active, other, ids } = await withParked(['old']);
    const opened = { conversationId: active.id, dbEpoch: wb.getState().dbEpoch };
    await wb.editParked(ids[0], 'new', { ...opened, title: ' Title ' });
    expect(wb.getState().parked.map((p) => [p.title, p.content])).toEqual([['Title', 'new']]);

    await expect(wb.editParked('unknown', 'x', { ...opened, title: '' })).rejects.toThrow(
      '当前对话已切换，请重新打开编辑',
    );
    await wb.selectConversation(other.id);
    await expect(wb.editParked(ids[0], 'newer', { ...opened, title: '' })).rejects.toThrow(
      '当前对话已切换，请重新打开编辑',
    );
    expect((await parkedRepo.listByConversation(active.id))[0].content).toBe('new');
  });
});
