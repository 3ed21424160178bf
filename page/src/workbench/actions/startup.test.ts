import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  conversationRepo,
  currentDatabase,
  currentDatabaseName,
  DEFAULT_SETTINGS,
  messageRepo,
} from '../../store';
import { listsOnlyHead, type WorkbenchState } from '../state';
import { createWorkbenchStore, type WorkbenchStore } from '../store';
import { freshWorkbench } from '../testSupport';

let wb: WorkbenchStore;

beforeEach(async () => {
  wb = await freshWorkbench();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('init', () => {
  it('first start on an empty database seeds the built-ins and is ready with nothing active', async () => {
    await wb.init();
    const s = wb.getState();
    expect(s.ready).toBe(true);
    expect(s.activeId).toBeNull();
    expect(s.draft).toBe('');
    expect(s.messages).toEqual([]);
    expect(s.parked).toEqual([]);
    expect(s.fixedVersions.map((f) => f.id)).toEqual([
      'builtin-fixed-regular',
      'builtin-fixed-deploy',
      'builtin-fixed-save-token',
    ]);
    expect(s.favorites).toHaveLength(6);
    expect(s.settings).toMatchObject({ ...DEFAULT_SETTINGS, seededBuiltins: true, seededFavorites: true });
  });

  it('shows the first non-archived conversation with its stored draft and messages', async () => {
    const archived = await conversationRepo.create('archived');
    await conversationRepo.update(archived.id, { archived: true });
    const open = await conversationRepo.create('open');
    await conversationRepo.saveDraft(open.id, 'stored draft');
    await messageRepo.create(open.id, 'sent');
    await wb.init();
    const s = wb.getState();
    expect(s.activeId).toBe(open.id);
    expect(s.draft).toBe('stored draft');
    expect(s.drafts).toEqual({ [archived.id]: '', [open.id]: 'stored draft' });
    expect(s.messages.map((m) => m.content)).toEqual(['sent']);
  });

  it('a reload keeps the active conversation and its unsaved draft', async () => {
    const a = await conversationRepo.create('a');
    const b = await conversationRepo.create('b');
    await wb.init();
    wb.api.setState({ activeId: b.id, draft: 'typing', drafts: { [a.id]: '', [b.id]: 'typing' } });
    await wb.reloadAll();
    expect(wb.getState()).toMatchObject({ activeId: b.id, draft: 'typing' });
  });

  it('a reload falls back to the first conversation with its stored draft when the active one was archived elsewhere', async () => {
    const a = await conversationRepo.create('a');
    await conversationRepo.saveDraft(a.id, 'a stored');
    const b = await conversationRepo.create('b');
    await wb.init();
    wb.api.setState({ activeId: b.id, draft: 'lost', drafts: { [a.id]: 'a stored', [b.id]: 'lost' } });
    await conversationRepo.update(b.id, { archived: true });
    await wb.reloadAll();
    expect(wb.getState()).toMatchObject({ activeId: a.id, draft: 'a stored' });
  });

  it('keeps a draft whose save is still on its way instead of the older stored one', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const a = await conversationRepo.create('a');
    const b = await conversationRepo.create('b');
    await conversationRepo.saveDraft(b.id, 'old');
    await wb.init();
    // Typed in b, whose save has been scheduled but not written.
    wb.api.setState({ drafts: { ...wb.getState().drafts, [b.id]: 'newer' } });
    wb.scheduleDraftSave(b.id, 'newer');
    wb.machinery.drafts.cancelDraftSave(); // the write never happens; its revision stays pending
    await wb.reloadAll();
    expect(wb.getState().activeId).toBe(a.id);
    expect(wb.getState().drafts[b.id]).toBe('newer');
  });

  it('of two overlapping runs only the later one reaches the state', async () => {
    await wb.init();
    const c = await conversationRepo.create('late');
    const seen: (string | null)[] = [];
    wb.subscribe((s, prev) => {
      if (s.conversations !== prev.conversations) seen.push(s.conversations.map((x) => x.title).join(','));
    });
    const first = wb.init();
    const second = wb.init();
    await Promise.all([first, second]);
    expect(seen).toEqual(['late']);
    expect(wb.getState().activeId).toBe(c.id);
  });

  it('drops its results when the database epoch changed meanwhile', async () => {
    const run = wb.init();
    wb.api.setState({ dbEpoch: 1 });
    await run;
    expect(wb.getState().ready).toBe(false);
  });

  it('flushes the pending draft save before loading', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const a = await conversationRepo.create('a');
    await wb.init();
    wb.scheduleDraftSave(a.id, 'typed');
    await wb.init();
    expect((await conversationRepo.get(a.id))?.draft).toBe('typed');
  });

  it('leaves the state alone and fails when the database cannot be used', async () => {
    currentDatabase().close({ disableAutoOpen: true });
    await expect(wb.init()).rejects.toThrow();
    expect(wb.getState().ready).toBe(false);
  });

  it('tells the features about the first completed load once; a failing one does not stop the rest', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: string[] = [];
    wb.hooks.on('afterFirstLoad', () => {
      throw new Error('feature broke');
    });
    wb.hooks.on('afterFirstLoad', () => seen.push(wb.getState().ready ? 'ready' : 'not ready'));
    await wb.init();
    await wb.reloadAll();
    expect(seen).toEqual(['ready']);
    expect(error).toHaveBeenCalledWith('[workbench] afterFirstLoad handler failed', expect.any(Error));
  });
});

describe('a start that shows the head of a long list first', () => {
  const rememberHead = (ids: string[]) =>
    localStorage.setItem(`kesto.listHead.${currentDatabaseName()}`, JSON.stringify(ids));

  /** The page is opened again on a database its first start has set up already. */
  async function reopen(): Promise<void> {
    await wb.init();
    await wb.flushDraftSave();
    wb = createWorkbenchStore();
  }

  /** The state as it was when it first became ready. */
  function firstReadyState(): () => WorkbenchState | null {
    let first: WorkbenchState | null = null;
    const stop = wb.subscribe((state) => {
      if (state.ready && first === null) {
        first = state;
        stop();
      }
    });
    return () => first;
  }

  it('shows the remembered rows with the first one open, then puts the whole list in place', async () => {
    const a = await conversationRepo.create('a');
    const b = await conversationRepo.create('b');
    const c = await conversationRepo.create('c');
    await conversationRepo.saveDraft(c.id, 'c stored');
    await messageRepo.create(b.id, 'b sent');
    await reopen();
    rememberHead([b.id, 'deleted since']);
    const first = firstReadyState();
    const afterFirstLoad = vi.fn();
    wb.hooks.on('afterFirstLoad', () => afterFirstLoad(wb.getState().conversations.length));

    await wb.init();

    expect(first()?.conversations.map((x) => x.title)).toEqual(['b']);
    expect(listsOnlyHead(first() as WorkbenchState)).toBe(true);
    expect(first()).toMatchObject({
      activeId: b.id,
      messages: [expect.objectContaining({ content: 'b sent' })],
    });
    const s = wb.getState();
    expect(s.conversations.map((x) => x.title)).toEqual(['a', 'b', 'c']);
    expect(s.activeId).toBe(b.id);
    expect(s.drafts).toEqual({ [a.id]: '', [b.id]: '', [c.id]: 'c stored' });
    // The features hear of the first load once the whole list is there.
    expect(afterFirstLoad).toHaveBeenCalledWith(3);
    expect(wb.machinery.listPartial).toBe(false);
    expect(listsOnlyHead(s)).toBe(false);
  });

  it('keeps what is typed meanwhile, refuses a reorder made from the head and lets a rename wait for the whole list', async () => {
    const a = await conversationRepo.create('a');
    const b = await conversationRepo.create('b');
    await reopen();
    rememberHead([b.id]);
    let renamed: Promise<void> | null = null;
    const stop = wb.subscribe((state) => {
      if (!state.ready || renamed) return;
      stop();
      wb.setDraft('typed while the rest loads');
      void wb.reorderConversations([b.id], []);
      renamed = wb.renameConversation(b.id, 'b renamed');
    });

    await wb.init();
    await renamed;

    const s = wb.getState();
    expect(s.draft).toBe('typed while the rest loads');
    expect(s.conversations.map((x) => [x.title, x.aboveLine])).toEqual([
      ['a', true],
      ['b renamed', true],
    ]);
    const stored = await conversationRepo.list();
    expect(stored.map((x) => [x.title, x.order])).toEqual([
      ['a', a.order],
      ['b renamed', b.order],
    ]);
  });

  it('reads the whole list at once when none of the remembered rows can be shown', async () => {
    const archived = await conversationRepo.create('archived');
    await conversationRepo.update(archived.id, { archived: true });
    await conversationRepo.create('open');
    await reopen();
    rememberHead([archived.id, 'gone']);
    const first = firstReadyState();
    await wb.init();
    expect(first()?.conversations.map((x) => x.title)).toEqual(['archived', 'open']);
    expect(wb.machinery.listPartial).toBe(false);
  });
});
