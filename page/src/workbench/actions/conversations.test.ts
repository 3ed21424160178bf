import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { conversationRepo, currentDatabase, libraryLoader, messageRepo, parkedRepo } from '../../store';
import { draftOf } from '../draftMerge';
import type { WorkbenchStore } from '../store';
import { freshWorkbench } from '../testSupport';

let wb: WorkbenchStore;

beforeEach(async () => {
  wb = await freshWorkbench();
  // Only the timers: fake-indexeddb schedules its own work with setImmediate and keeps running.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** Creates conversations with the given titles (in list order) and loads the workbench. */
async function setup(...titles: string[]): Promise<string[]> {
  const ids: string[] = [];
  for (const title of titles) ids.push((await conversationRepo.create(title)).id);
  await wb.init();
  return ids;
}

async function storedDraft(id: string): Promise<string | undefined> {
  return (await conversationRepo.get(id))?.draft;
}

/** A promise that stays pending until `release` is called. */
function newGate(): { gate: Promise<void>; release: () => void } {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => {
    release = resolve;
  });
  return { gate, release };
}

/** Makes the next call of a repository function wait until the test lets it through. */
function holdNext(target: object, name: string) {
  const host = target as Record<string, (...args: unknown[]) => Promise<unknown>>;
  const original = host[name].bind(target);
  const { gate, release } = newGate();
  const spy = vi.spyOn(host, name).mockImplementationOnce(async (...args: unknown[]) => {
    await gate;
    return original(...args);
  });
  return { spy, release };
}

/** Lets the next call of `target[name]` run, then holds its result back until released. */
function holdAfterRead(target: object, name: string) {
  const host = target as Record<string, (...args: unknown[]) => Promise<unknown>>;
  const original = host[name].bind(target);
  const { gate, release } = newGate();
  const held = { read: false, release };
  vi.spyOn(host, name).mockImplementationOnce(async (...args: unknown[]) => {
    const result = await original(...args);
    held.read = true;
    await gate;
    return result;
  });
  return held;
}

/** Lets fake-indexeddb and promise callbacks run until the condition holds. */
async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 1000 && !condition(); i++) await new Promise((resolve) => setImmediate(resolve));
  expect(condition()).toBe(true);
}

const toastMessages = () => wb.getState().toasts.map((t) => t.message);
const zones = () => {
  const shown = wb.getState().conversations.filter((c) => !c.archived);
  return [
    shown.filter((c) => c.aboveLine).map((c) => c.title),
    shown.filter((c) => !c.aboveLine).map((c) => c.title),
  ];
};

describe('typing', () => {
  it('keeps every change in the state at once and writes only the last text, once, 400 ms after it', async () => {
    const [a] = await setup('A');
    const save = vi.spyOn(conversationRepo, 'saveDraft');
    wb.setDraft('a');
    await vi.advanceTimersByTimeAsync(150);
    wb.setDraft('ab');
    await vi.advanceTimersByTimeAsync(150);
    wb.setDraft('abc');
    expect(wb.getState().draft).toBe('abc');
    expect(draftOf(wb.getState(), a)).toBe('abc');
    await vi.advanceTimersByTimeAsync(399);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await wb.machinery.drafts.idle();
    expect(save).toHaveBeenCalledTimes(1);
    expect(save).toHaveBeenCalledWith(a, 'abc', currentDatabase());
    expect(await storedDraft(a)).toBe('abc');
  });

  it('leaving a conversation writes its draft at once, and coming back shows the in-memory draft before that write finished', async () => {
    const [a, b] = await setup('A', 'B');
    const held = holdNext(conversationRepo, 'saveDraft');
    wb.setDraft('typed in A');
    await vi.advanceTimersByTimeAsync(100);

    await wb.selectConversation(b);
    expect(held.spy).toHaveBeenCalledWith(a, 'typed in A', currentDatabase());
    expect(wb.getState()).toMatchObject({ activeId: b, draft: '' });

    await wb.selectConversation(a);
    expect(await storedDraft(a)).toBe(''); // the write is still held back
    expect(wb.getState()).toMatchObject({ activeId: a, draft: 'typed in A' });

    held.release();
    await wb.machinery.drafts.idle();
    expect(await storedDraft(a)).toBe('typed in A');
    await vi.advanceTimersByTimeAsync(1000);
    expect(held.spy).toHaveBeenCalledTimes(1);
  });
});

describe('selectConversation', () => {
  it('shows the messages and parked items of the chosen conversation', async () => {
    const [, b] = await setup('A', 'B');
    await messageRepo.create(b, 'sent in B');
    await parkedRepo.create(b, 'parked in B');
    await wb.selectConversation(b);
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['sent in B']);
    expect(wb.getState().parked.map((p) => p.content)).toEqual(['parked in B']);
  });

  it('a later selection wins over an earlier one still reading', async () => {
    const [, b, c] = await setup('A', 'B', 'C');
    await messageRepo.create(b, 'from B');
    await Promise.all([wb.selectConversation(b), wb.selectConversation(c)]);
    expect(wb.getState().activeId).toBe(c);
    expect(wb.getState().messages).toEqual([]);
  });

  it('does not apply its reads when the database epoch changed meanwhile', async () => {
    const [a, b] = await setup('A', 'B');
    const selecting = wb.selectConversation(b);
    wb.api.setState({ dbEpoch: 7 });
    await selecting;
    expect(wb.getState().activeId).toBe(a);
  });
});

describe('createConversation', () => {
  it.each([
    { list: true, pad: true, draft: `1. ${'\n'.repeat(8)}` },
    { list: false, pad: true, draft: '\n'.repeat(8) },
    { list: false, pad: false, draft: '' },
  ])(
    'starts with its starting draft, titled 新对话, with the last used fixed content (ordered list $list, padding $pad)',
    async ({ list, pad, draft }) => {
      const [a] = await setup('A');
      await wb.updateSettings({
        startWithOrderedList: list,
        bottomPadNewlines: pad,
        lastUsedFixedVersionId: 'builtin-fixed-deploy',
      });
      const resetSeq = wb.getState().draftResetSeq;
      await wb.createConversation();

      const s = wb.getState();
      const created = s.conversations.find((c) => c.id !== a);
      expect(created).toMatchObject({
        title: '新对话',
        selectedFixedVersionId: 'builtin-fixed-deploy',
        aboveLine: true,
      });
      expect(s.conversations.at(-1)?.id).toBe(created?.id);
      expect(s).toMatchObject({ activeId: created?.id, draft, messages: [], parked: [] });
      expect(s.drafts[created?.id as string]).toBe(draft);
      expect(s.draftResetSeq).toBe(resetSeq + 1);
      expect(await storedDraft(created?.id as string)).toBe(draft);
    },
  );

  it('writes the draft of the conversation being left first and keeps it in memory', async () => {
    const [a] = await setup('A');
    wb.setDraft('typed in A');
    await wb.createConversation('next');
    expect(await storedDraft(a)).toBe('typed in A');
    expect(wb.getState().drafts[a]).toBe('typed in A');
    expect(wb.getState().activeId).not.toBe(a);
  });

  it('a conversation created while the user clicks another ends up in the list without becoming active', async () => {
    const [a, b] = await setup('A', 'B');
    wb.setDraft('typed in A');
    await Promise.all([wb.createConversation(), wb.selectConversation(b)]);
    const s = wb.getState();
    const created = s.conversations.find((c) => c.id !== a && c.id !== b);
    expect(created?.title).toBe('新对话');
    expect(s.activeId).toBe(b);
    expect(s.drafts[created?.id as string]).toBe(`1. ${'\n'.repeat(8)}`);
    expect(s.drafts[a]).toBe('typed in A');
  });

  it.each(['create first', 'reload first'])(
    'a creation racing a reload stays active after the reload (%s)',
    async (order) => {
      await setup('A');
      const runs =
        order === 'create first'
          ? [wb.createConversation(), wb.reloadAll()]
          : [wb.reloadAll(), wb.createConversation()];
      await Promise.all(runs);
      const s = wb.getState();
      const created = s.conversations.find((c) => c.title === '新对话');
      expect(created).toBeDefined();
      expect(s.ready).toBe(true);
      expect(s.activeId).toBe(created?.id);
      expect(s.draft).toBe(`1. ${'\n'.repeat(8)}`);
    },
  );

  it('a reload that read the list before the creation wrote still leaves the new conversation active', async () => {
    const [a] = await setup('A');
    const createHeld = holdNext(conversationRepo, 'create');
    const creating = wb.createConversation();
    await until(() => createHeld.spy.mock.calls.length > 0);
    const readHeld = holdAfterRead(libraryLoader, 'load');
    const reloading = wb.reloadAll();
    await until(() => readHeld.read); // the reload's list lacks the new conversation

    createHeld.release();
    await creating;
    const created = wb.getState().activeId;
    expect(created).not.toBe(a);
    readHeld.release();
    await reloading;
    expect(wb.getState().activeId).toBe(created);
    expect(wb.getState().conversations.map((c) => c.id)).toEqual([a, created]);
  });
});

describe('deleteConversation', () => {
  it('deleting the active conversation right after typing never writes the discarded draft', async () => {
    const [a, b] = await setup('A', 'B');
    await conversationRepo.saveDraft(b, 'B stored');
    await messageRepo.create(b, 'sent in B');
    await wb.reloadAll();
    const save = vi.spyOn(conversationRepo, 'saveDraft');
    wb.setDraft('discard me');
    await wb.deleteConversation(a);
    await vi.advanceTimersByTimeAsync(1000);
    await wb.machinery.drafts.idle();

    expect(save).not.toHaveBeenCalledWith(a, expect.anything(), expect.anything());
    expect(await conversationRepo.get(a)).toBeUndefined();
    const s = wb.getState();
    expect(s.conversations.map((c) => c.id)).toEqual([b]);
    expect(s).toMatchObject({ activeId: b, draft: 'B stored', drafts: { [b]: 'B stored' } });
    expect(s.messages.map((m) => m.content)).toEqual(['sent in B']);
  });

  it('deleting another conversation writes the active draft first and keeps the active one', async () => {
    const [a, b, c] = await setup('A', 'B', 'C');
    await messageRepo.create(c, 'sent in C');
    await wb.selectConversation(c);
    wb.setDraft('keep me');
    await wb.deleteConversation(b);
    expect(await storedDraft(c)).toBe('keep me');
    expect(wb.getState()).toMatchObject({ activeId: c, draft: 'keep me' });
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['sent in C']);
    expect(wb.getState().conversations.map((x) => x.id)).toEqual([a, c]);
  });

  it.each([
    { remote: false, toast: '本地已永久删除' },
    { remote: true, toast: '本地已永久删除，正在删除云端副本' },
  ])('shows "$toast" when remote copies: $remote, and tells the features', async ({ remote, toast }) => {
    const [a] = await setup('A');
    const deleted: (readonly string[])[] = [];
    wb.hooks.on('hasRemoteCopies', () => remote);
    wb.hooks.on('conversationsDeleted', (ids) => deleted.push(ids));
    await wb.deleteConversation(a);
    expect(wb.getState().toasts).toEqual([expect.objectContaining({ message: toast, type: 'info' })]);
    expect(wb.getState()).toMatchObject({ activeId: null, draft: '', conversations: [] });
    expect(deleted).toEqual([[a]]);
  });

  it('fails without touching the state or showing a toast when the database step fails', async () => {
    const [a] = await setup('A');
    vi.spyOn(conversationRepo, 'remove').mockRejectedValueOnce(new Error('boom'));
    const before = wb.getState();
    await expect(wb.deleteConversation(a)).rejects.toThrow('boom');
    expect(wb.getState().conversations).toBe(before.conversations);
    expect(wb.getState().activeId).toBe(a);
    expect(toastMessages()).toEqual([]);
  });
});

describe('setConversationArchived', () => {
  it('archiving the active conversation makes the first non-archived one active with its draft', async () => {
    const [a, b] = await setup('A', 'B', 'C');
    await conversationRepo.saveDraft(b, 'B stored');
    await messageRepo.create(b, 'sent in B');
    await wb.reloadAll();
    wb.setDraft('A typed');
    await wb.setConversationArchived(a, true);

    const s = wb.getState();
    expect(s.conversations.find((c) => c.id === a)?.archived).toBe(true);
    expect(s).toMatchObject({ activeId: b, draft: 'B stored' });
    expect(s.drafts[a]).toBe('A typed');
    expect(s.messages.map((m) => m.content)).toEqual(['sent in B']);
    expect(await conversationRepo.get(a)).toMatchObject({ archived: true, draft: 'A typed' });
    expect(toastMessages()).toEqual(['已归档，可在设置中恢复']);
  });

  it('archiving the last non-archived conversation leaves nothing active', async () => {
    const [a] = await setup('A');
    await messageRepo.create(a, 'sent');
    await wb.reloadAll();
    await wb.setConversationArchived(a, true);
    expect(wb.getState()).toMatchObject({ activeId: null, draft: '', messages: [], parked: [] });
  });

  it('restoring makes the conversation active only when none is', async () => {
    const [a, b] = await setup('A', 'B');
    await messageRepo.create(a, 'sent in A');
    await conversationRepo.update(a, { archived: true });
    await conversationRepo.update(b, { archived: true });
    await wb.reloadAll();
    expect(wb.getState().activeId).toBeNull();

    await wb.setConversationArchived(a, false);
    expect(wb.getState().activeId).toBe(a);
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['sent in A']);
    await wb.setConversationArchived(b, false);
    expect(wb.getState().activeId).toBe(a);
    expect(wb.getState().conversations.every((c) => !c.archived)).toBe(true);
    expect(toastMessages()).toEqual(['已恢复对话', '已恢复对话']);
  });

  it('when the draft write fails it schedules the draft again and fails with the error', async () => {
    const [a] = await setup('A', 'B');
    const save = vi.spyOn(conversationRepo, 'saveDraft').mockRejectedValueOnce(new Error('磁盘已满'));
    wb.setDraft('must survive');

    await expect(wb.setConversationArchived(a, true)).rejects.toThrow('磁盘已满');
    expect(wb.getState()).toMatchObject({ activeId: a, draft: 'must survive' });
    expect(wb.getState().conversations.find((c) => c.id === a)?.archived).toBeFalsy();
    expect((await conversationRepo.get(a))?.archived).toBeFalsy();
    expect(toastMessages()).toEqual([]);
    // The failed write's revision stays, so a reload keeps the in-memory draft.
    expect(wb.machinery.drafts.pendingConversationIds(currentDatabase()).has(a)).toBe(true);

    await vi.advanceTimersByTimeAsync(400);
    await wb.machinery.drafts.idle();
    expect(save).toHaveBeenCalledTimes(2);
    expect(await storedDraft(a)).toBe('must survive');
  });
});

describe('context and readiness', () => {
  it.each([
    ['createConversation', (_ids: string[]) => wb.createConversation()],
    ['deleteConversation', (ids: string[]) => wb.deleteConversation(ids[1])],
    ['setConversationArchived', (ids: string[]) => wb.setConversationArchived(ids[1], true)],
  ])('%s stops without writing or showing anything when a switch began meanwhile', async (_name, act) => {
    const ids = await setup('A', 'B');
    const before = wb.getState();
    const running = act(ids);
    wb.api.setState({ dbEpoch: before.dbEpoch + 1 });
    await running;
    expect(wb.getState().conversations).toBe(before.conversations);
    expect(toastMessages()).toEqual([]);
    const stored = await conversationRepo.list();
    expect(stored.map((c) => [c.title, Boolean(c.archived)])).toEqual([
      ['A', false],
      ['B', false],
    ]);
  });

  const everyAction: [string, (w: WorkbenchStore, id: string) => unknown][] = [
    ['setDraft', (w) => w.setDraft('x')],
    ['selectConversation', (w, id) => w.selectConversation(id)],
    ['createConversation', (w) => w.createConversation()],
    ['renameConversation', (w, id) => w.renameConversation(id, 'renamed')],
    ['deleteConversation', (w, id) => w.deleteConversation(id)],
    ['setConversationArchived', (w, id) => w.setConversationArchived(id, true)],
    ['setConversationColor', (w, id) => w.setConversationColor(id, 'red')],
    ['reorderConversations', (w, id) => w.reorderConversations([], [id])],
    ['moveConversation', (w, id) => w.moveConversation(id, 'down')],
  ];

  it.each(everyAction)('%s does nothing before the first load or while a switch runs', async (_name, act) => {
    const [, b] = await setup('A', 'B');
    wb.machinery.dbSwitchDepth = 1;
    const during = wb.getState();
    await act(wb, b);
    expect(wb.getState()).toBe(during);

    const unloaded = await freshWorkbench();
    const c = await conversationRepo.create('C');
    const before = unloaded.getState();
    await act(unloaded, c.id);
    expect(unloaded.getState()).toBe(before);
    await vi.advanceTimersByTimeAsync(1000);
    expect(await conversationRepo.list()).toEqual([c]);
  });

  it.each(
    everyAction.filter(
      ([name]) => !['setDraft', 'createConversation', 'reorderConversations'].includes(name),
    ),
  )('%s does nothing for an unknown id', async (_name, act) => {
    await setup('A', 'B');
    const before = wb.getState();
    const stored = await conversationRepo.list();
    await act(wb, 'no-such-id');
    expect(wb.getState()).toBe(before);
    expect(await conversationRepo.list()).toEqual(stored);
  });
});

describe('renaming and colouring', () => {
  it('writes the field and shows a fresh list', async () => {
    const [a] = await setup('A', 'B');
    await wb.renameConversation(a, 'Alpha');
    await wb.setConversationColor(a, 'red');
    expect(wb.getState().conversations[0]).toMatchObject({ id: a, title: 'Alpha', color: 'red' });
    expect(await conversationRepo.get(a)).toMatchObject({ title: 'Alpha', color: 'red' });
  });
});

describe('moving and reordering', () => {
  async function fourInTwoZones(): Promise<Record<string, string>> {
    const [a, b, c, d] = await setup('A', 'B', 'C', 'D');
    await conversationRepo.reorder([a, b], [c, d]);
    await wb.reloadAll();
    return { A: a, B: b, C: c, D: d };
  }

  it.each([
    { title: 'C', direction: 'up', result: [['A', 'B', 'C'], ['D']] },
    { title: 'B', direction: 'down', result: [['A'], ['B', 'C', 'D']] },
    {
      title: 'A',
      direction: 'up',
      result: [
        ['A', 'B'],
        ['C', 'D'],
      ],
    },
    {
      title: 'D',
      direction: 'down',
      result: [
        ['A', 'B'],
        ['C', 'D'],
      ],
    },
    {
      title: 'B',
      direction: 'up',
      result: [
        ['B', 'A'],
        ['C', 'D'],
      ],
    },
    {
      title: 'C',
      direction: 'down',
      result: [
        ['A', 'B'],
        ['D', 'C'],
      ],
    },
  ] as const)(
    '[A, B | C, D]: moving $title $direction gives $result',
    async ({ title, direction, result }) => {
      const ids = await fourInTwoZones();
      await wb.moveConversation(ids[title], direction);
      expect(zones()).toEqual(result);
      await wb.reloadAll();
      expect(zones()).toEqual(result); // the database holds the same order
    },
  );

  it('archived conversations stay out of the move and keep their place', async () => {
    const ids = await fourInTwoZones();
    await wb.setConversationArchived(ids.A, true);
    await wb.moveConversation(ids.C, 'up');
    expect(zones()).toEqual([['B', 'C'], ['D']]);
    await wb.setConversationArchived(ids.A, false);
    // Restored above the line where it was; its old order may tie with B's new one.
    const [above, below] = zones();
    expect([...above].sort()).toEqual(['A', 'B', 'C']);
    expect(above.indexOf('B')).toBeLessThan(above.indexOf('C'));
    expect(below).toEqual(['D']);
  });

  it('reordering updates the state at once, skips unknown ids and keeps archived ones behind the zones', async () => {
    const ids = await fourInTwoZones();
    const e = (await conversationRepo.create('E')).id;
    await conversationRepo.update(e, { archived: true });
    await wb.reloadAll();

    const writing = wb.reorderConversations([ids.D, 'gone', ids.A], [ids.C, ids.B]);
    const now = wb.getState().conversations;
    expect(now.map((c) => [c.title, c.aboveLine, c.order])).toEqual([
      ['D', true, 1000],
      ['A', true, 3000],
      ['C', false, 4000],
      ['B', false, 5000],
      ['E', true, 5000],
    ]);
    await writing;
    const stored = await conversationRepo.list();
    expect(stored.filter((c) => !c.archived).map((c) => [c.title, c.aboveLine, c.order])).toEqual(
      now.slice(0, 4).map((c) => [c.title, c.aboveLine, c.order]),
    );
  });
});
