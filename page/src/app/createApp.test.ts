import Dexie from 'dexie';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { importBackup } from '../account/backup';
import { flushAllPending } from '../host/pendingWrites';
import { initialPolishState } from '../polish/polishStore';
import { conversationRepo, messageRepo, resetCurrentDatabaseForTests } from '../store';
import { type App, createApp } from './createApp';

let app: App;

beforeEach(async () => {
  localStorage.clear();
  resetCurrentDatabaseForTests();
  await Dexie.delete('kesto-corpus');
  await Dexie.delete('kesto-corpus-u-u1');
  resetCurrentDatabaseForTests();
  app = createApp();
});

afterEach(() => {
  app.dispose();
  vi.unstubAllGlobals();
});

describe('the composed app', () => {
  it('a database switch resets the polish session and the sync status as the workbench empties', async () => {
    await app.workbench.init();
    app.polish.store.setState({ composeOpen: true, promptPolishPresentation: 'minimized' });
    app.account.store.setState({ syncStatus: 'synced', syncVer: 7, accountStatus: 'authed' });

    const switching = app.workbench.switchAccountDatabase('u1');
    // The same step that emptied the workbench state.
    expect(app.workbench.getState().ready).toBe(false);
    expect(app.polish.store.getState()).toMatchObject({
      composeOpen: false,
      promptPolishPresentation: 'expanded',
    });
    expect(app.account.store.getState()).toMatchObject({ syncStatus: 'idle', accountStatus: 'authed' });
    await switching;
    expect(app.workbench.getState().ready).toBe(true);
  });

  it('a database switch while a polish request runs cancels it, closes the window and ends the session', async () => {
    await conversationRepo.create('来源');
    await app.workbench.init();
    await app.workbench.updateSettings({
      aiBaseUrl: 'https://ai.invalid/v1',
      aiApiKey: 'sk-1',
      aiKeyVerified: true,
    });
    app.workbench.setDraft('帮我看看登录页');
    let signal: AbortSignal | undefined;
    // An AI service that answers only by failing once the request is cancelled.
    vi.stubGlobal('fetch', (_url: string, init: RequestInit) => {
      signal = init.signal ?? undefined;
      return new Promise((_resolve, reject) =>
        signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    });
    app.polish.startAiPolish();
    expect(app.polish.store.getState().promptPolishSession?.status).toBe('polishing');
    expect(signal?.aborted).toBe(false);

    const switching = app.workbench.switchAccountDatabase('u1');
    expect(signal?.aborted).toBe(true);
    expect(app.polish.store.getState()).toEqual(initialPolishState());
    await switching;
    expect(app.polish.store.getState()).toEqual(initialPolishState());
  });

  it.each([
    { status: 'anonymous', toast: '本地已永久删除' },
    { status: 'authed', toast: '本地已永久删除，正在删除云端副本' },
  ] as const)('deleting while $status shows "$toast"', async ({ status, toast }) => {
    const c = await conversationRepo.create('A');
    await app.workbench.init();
    app.account.store.setState({ accountStatus: status });
    await app.workbench.deleteConversation(c.id);
    expect(app.workbench.getState().toasts.map((t) => t.message)).toEqual([toast]);
  });

  it('writes the draft still waiting for its save when pending writes are flushed', async () => {
    const c = await conversationRepo.create('A');
    await app.workbench.init();
    app.workbench.scheduleDraftSave(c.id, 'typed just before closing');
    await flushAllPending();
    expect((await conversationRepo.get(c.id))?.draft).toBe('typed just before closing');
  });

  it('on the desktop mirrors repository changes, writes them at once when flushed, and leaves imports alone', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.kestoHost = { invoke };
    const desktop = createApp();
    try {
      const c = await conversationRepo.create('Plan');
      await messageRepo.create(c.id, 'hello');
      await importBackup(
        JSON.stringify({
          schema: 'kesto-corpus',
          conversations: [{ ...c, id: 'imported', title: 'Imported' }],
          messages: [],
          parkedItems: [],
          fixedVersions: [],
        }),
      );
      expect(invoke).not.toHaveBeenCalled();
      await flushAllPending();
      expect(invoke.mock.calls).toEqual([
        ['write_conversation_md', { id: c.id, title: 'Plan', content: expect.stringContaining('\nhello\n') }],
      ]);
      await conversationRepo.remove(c.id);
      expect(invoke.mock.calls.at(-1)).toEqual(['delete_conversation_md', { id: c.id }]);
    } finally {
      desktop.dispose();
      delete window.kestoHost;
    }
  });

  it('start loads the library and settles the account once', async () => {
    app.start();
    app.start();
    await expect.poll(() => app.workbench.getState().ready).toBe(true);
    expect(app.account.store.getState().accountStatus).toBe('anonymous');
  });
});
