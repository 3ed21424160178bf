import Dexie from 'dexie';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { conversationRepo, currentDatabaseName, KestoDatabase } from '../store';
import type { WorkbenchStore } from './store';
import { freshWorkbench } from './testSupport';

let wb: WorkbenchStore;

beforeEach(async () => {
  await Dexie.delete('kesto-corpus-u-u1');
  wb = await freshWorkbench();
});

afterEach(() => vi.useRealTimers());

it('switching accounts writes the pending draft to the old database and loads the new one', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const a = await conversationRepo.create('anonymous');
  await wb.init();
  wb.api.setState({ search: 'kept', fullscreen: true });
  wb.scheduleDraftSave(a.id, 'typed before sign-in');

  const states: boolean[] = [];
  wb.subscribe((s) => states.push(s.ready));
  const changed = await wb.switchAccountDatabase('u1');

  expect(changed).toBe(true);
  expect(currentDatabaseName()).toBe('kesto-corpus-u-u1');
  expect(states[0]).toBe(false);
  expect(wb.getState()).toMatchObject({
    ready: true,
    dbEpoch: 1,
    activeId: null,
    conversations: [],
    search: 'kept',
  });
  expect(wb.getState().fullscreen).toBe(true);
  expect(wb.machinery.dbSwitchDepth).toBe(0);

  const old = new KestoDatabase('kesto-corpus');
  expect((await old.conversations.get(a.id))?.draft).toBe('typed before sign-in');
  old.close();
  expect(localStorage.getItem('kesto.activeDbUser')).toBe('u1');
});

it('actions stand still while a switch runs', async () => {
  await wb.init();
  const switching = wb.switchAccountDatabase('u1');
  expect(wb.machinery.dbSwitchDepth).toBe(1);
  wb.setSearch('x'); // immediate interface actions still work
  await switching;
  expect(wb.getState().search).toBe('x');
  expect(wb.machinery.dbSwitchDepth).toBe(0);
});
