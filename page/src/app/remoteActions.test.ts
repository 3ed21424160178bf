import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { REMOTE_ACTION_EVENT, readRemoteAction } from '../host/remoteActions';
import { conversationRepo } from '../store';
import type { WorkbenchStore } from '../workbench';
import { freshWorkbench, settle } from '../workbench/testSupport';
import { createRemoteActions, type RemoteActions } from './remoteActions';

let wb: WorkbenchStore;
let remote: RemoteActions;

function send(detail: unknown): void {
  window.dispatchEvent(new CustomEvent(REMOTE_ACTION_EVENT, { detail }));
}

beforeEach(async () => {
  wb = await freshWorkbench();
  await conversationRepo.create('已有');
  remote = createRemoteActions(wb);
});

afterEach(() => {
  remote.dispose();
  vi.restoreAllMocks();
});

describe('actions from outside the page', () => {
  it('wait for the workbench to load, then run in the order they came', async () => {
    const shown = vi.fn();
    remote.fill('showSearch', shown);
    send({ action: 'search', text: '登录' });
    send({ action: 'new', text: '' });
    await settle();
    expect(wb.getState().ready).toBe(false);
    expect(shown).not.toHaveBeenCalled();

    await wb.init();
    await settle();
    const s = wb.getState();
    const created = s.conversations.find((c) => c.title === '新对话');
    expect(created).toBeDefined();
    // The new conversation is active with its composer reset (which gives it the focus).
    expect(s.activeId).toBe(created?.id);
    expect(s.draftResetSeq).toBeGreaterThan(0);
    expect(s.search).toBe('登录');
    expect(shown).toHaveBeenCalledTimes(1);
  });

  it('run at once on a loaded workbench; a slot filled late runs the call that found it empty, once', async () => {
    await wb.init();
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    send({ action: 'picker' });
    send({ action: 'search', text: 'x' });
    expect(info.mock.calls.map(([line]) => line)).toEqual([
      expect.stringMatching(/^\[remote\] .*"picker"/),
      expect.stringMatching(/^\[remote\] .*"showSearch"/),
    ]);
    expect(wb.getState().search).toBe('x');

    const picker = vi.fn();
    const empty = remote.fill('picker', picker);
    await settle(1);
    expect(picker).toHaveBeenCalledTimes(1);
    send({ action: 'picker' });
    expect(picker).toHaveBeenCalledTimes(2);
    empty();
    send({ action: 'picker' });
    expect(picker).toHaveBeenCalledTimes(2);
  });

  it('wait out a database switch instead of being refused by it', async () => {
    await wb.init();
    const switching = wb.switchAccountDatabase('u1');
    send({ action: 'new' });
    await switching;
    await vi.waitFor(() => expect(wb.getState().conversations.map((c) => c.title)).toEqual(['新对话']));
  });

  it('left in the mailbox before the page listened run too, before later ones', async () => {
    remote.dispose();
    window.kestoRemoteActions = { listening: false, pending: [{ action: 'search', text: '早' }] };
    remote = createRemoteActions(wb);
    expect(window.kestoRemoteActions).toEqual({ listening: true, pending: [] });
    send({ action: 'new' });
    await wb.init();
    await settle();
    expect(wb.getState().search).toBe('早');
    expect(wb.getState().conversations.map((c) => c.title)).toContain('新对话');
    remote.dispose();
    expect(window.kestoRemoteActions.listening).toBe(false);
  });

  it('ignore malformed and unknown requests', async () => {
    await wb.init();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const before = wb.getState();
    for (const detail of [
      null,
      'new',
      { action: '' },
      { action: 'new', text: 3 },
      { action: 'delete-all' },
    ]) {
      send(detail);
    }
    await settle();
    expect(warn).toHaveBeenCalledTimes(5);
    expect(wb.getState().conversations).toBe(before.conversations);
  });

  it.each([
    [
      { action: 'search', text: 'a' },
      { action: 'search', text: 'a' },
    ],
    [{ action: 'new' }, { action: 'new', text: '' }],
    [
      { action: 'picker', text: '', extra: 1 },
      { action: 'picker', text: '' },
    ],
    [{ action: 7 }, null],
    [{ text: 'a' }, null],
    [undefined, null],
  ])('reads %j as %j', (detail, expected) => {
    expect(readRemoteAction(detail)).toEqual(expected);
  });
});
