import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestService, type TestService } from '../../../server/testing.mjs';
import { currentDatabase, makeTombstone, setClock } from '../store';
import type { WorkbenchStore } from '../workbench';
import { freshWorkbench } from '../workbench/testSupport';
import { type AccountFeature, createAccountFeature } from './accountFeature';
import { setAccountBaseUrl } from './baseUrl';
import { resetAccountTokenStoreForTests } from './tokenStore';

let service: TestService;
let wb: WorkbenchStore;
let feature: AccountFeature;
let phoneCounter = 0;
/** The workbench state with the account's fields beside it. */
const view = () => ({ ...wb.getState(), ...feature.store.getState() });

beforeAll(async () => {
  service = await startTestService();
  setAccountBaseUrl(service.url);
});

afterAll(async () => {
  setAccountBaseUrl(null);
  await service.close();
});

beforeEach(async () => {
  wb = await freshWorkbench();
  resetAccountTokenStoreForTests();
  feature = createAccountFeature(wb);
  await wb.init();
  await feature.initAccount();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Signs this workbench in with a phone of its own and turns sync on; answers the phone. */
async function signInWithSync(): Promise<string> {
  phoneCounter += 1;
  const phone = `1370000${String(phoneCounter).padStart(4, '0')}`;
  await feature.accountSendSms(phone);
  await feature.accountLoginSms(phone, await service.codeFor(phone));
  await feature.setCloudSyncEnabled(true);
  expect(view()).toMatchObject({ accountStatus: 'authed', syncStatus: 'synced' });
  return phone;
}

const syncRequests = () => service.requests().filter((r) => r.includes('/account/sync/'));

it('switching sync on while signed out says so and leaves it off', async () => {
  await feature.setCloudSyncEnabled(true);
  expect(view().settings.cloudSyncEnabled).toBe(false);
  expect(view().toasts.map((t) => [t.message, t.type])).toEqual([['请先登录后开启云同步', 'error']]);
});

it('a stale push pulls, merges and reloads, then pushes once more', async () => {
  const phone = await signInWithSync();
  // Another device of the same account changes the library meanwhile.
  const other = await service.signIn(phone);
  await service.call('POST', '/account/sync/push', {
    token: other.token,
    body: {
      baseVer: 0,
      data: {
        favorites: [{ id: 'from-other', title: '另一台设备', content: '', order: 9000, updatedAt: 5 }],
      },
    },
  });
  await wb.createFavorite('本机', '');
  const before = syncRequests().length;

  await feature.cloudPush();

  // The service's log lines travel apart from its answers: the last may be read a moment later.
  await vi.waitFor(() =>
    expect(syncRequests().slice(before)).toEqual([
      'POST /account/sync/push',
      'GET /account/sync/pull',
      'POST /account/sync/push',
    ]),
  );
  expect(view().favorites.map((f) => f.title)).toEqual(expect.arrayContaining(['本机', '另一台设备']));
  expect(view().syncStatus).toBe('synced');
  const cloud = await service.call('GET', '/account/sync/pull?since=0', { token: other.token });
  expect(cloud.body.data.data.favorites.map((f: { title: string }) => f.title)).toContain('本机');
});

it('five edits within two seconds give one push, 2.5 s after the last', async () => {
  await signInWithSync();
  feature.installSyncObserver();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const pushes = () => syncRequests().filter((r) => r === 'POST /account/sync/push').length;
  const before = pushes();
  for (let i = 0; i < 5; i += 1) {
    wb.setSearch(`not a library change ${i}`);
    wb.api.setState({ favorites: [...view().favorites] });
    vi.advanceTimersByTime(400);
  }
  vi.advanceTimersByTime(2499 - 400);
  expect(pushes()).toBe(before);
  vi.advanceTimersByTime(1);
  vi.useRealTimers();
  await vi.waitFor(() => expect(view().syncStatus).toBe('synced'));
  await vi.waitFor(() => expect(pushes()).toBe(before + 1));
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(pushes()).toBe(before + 1);
});

describe('cloud deletion of conversations', () => {
  it('sends 2500 deletions in three requests of 1000, 1000 and 500 and marks them done', {
    timeout: 30_000,
  }, async () => {
    await signInWithSync();
    const db = currentDatabase();
    await db.tombstones.bulkPut(
      Array.from({ length: 2500 }, (_, i) =>
        makeTombstone('conversations', `c${String(i).padStart(4, '0')}`, 10),
      ),
    );
    const sent: number[] = [];
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
      if (String(input).endsWith('/account/sync/delete-conversations')) {
        sent.push(JSON.parse(String(init?.body)).ids.length);
      }
      return realFetch(input, init);
    });

    await feature.flushConversationDeletions(true);

    expect(sent).toEqual([1000, 1000, 500]);
    expect(
      await db.tombstones.filter((t) => t.collection === 'conversations' && !t.cloudDeleted).count(),
    ).toBe(0);
    expect(view().toasts.map((t) => t.message)).toContain('本地及云端内容已永久删除');
  });

  it('keeps deletions pending when the service cannot be reached', async () => {
    await signInWithSync();
    const db = currentDatabase();
    await db.tombstones.put(makeTombstone('conversations', 'c-offline', 10));
    vi.spyOn(globalThis, 'fetch').mockRejectedValue(new TypeError('Failed to fetch'));
    await feature.flushConversationDeletions(true);
    expect((await db.tombstones.get('conversations:c-offline'))?.cloudDeleted).toBeUndefined();
    expect(view().toasts.map((t) => [t.message, t.type])).toContainEqual([
      '本地已删除，云端删除尚未完成；联网后会重试',
      'error',
    ]);
  });
});

describe('the push on the wire', () => {
  it.each([
    ['a service that says it takes gzip gets it compressed', true, 'gzip'],
    ['a service that never said so gets plain JSON', false, null],
  ])('%s', async (_case, advertised, coding) => {
    const realFetch = globalThis.fetch;
    const codings: (string | null)[] = [];
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
      if (String(input).endsWith('/account/sync/push'))
        codings.push(new Headers(init?.headers).get('Content-Encoding'));
      const answer = await realFetch(input, init);
      if (advertised) return answer;
      const headers = new Headers(answer.headers);
      headers.delete('Accept-Encoding');
      return new Response(await answer.arrayBuffer(), { status: answer.status, headers });
    });
    const phone = await signInWithSync();
    await wb.createFavorite('压缩与否', '');

    await feature.cloudPush();

    expect(view().syncStatus).toBe('synced');
    expect(codings.at(-1)).toBe(coding);
    const other = await service.signIn(phone);
    const cloud = await service.call('GET', '/account/sync/pull?since=0', { token: other.token });
    expect(cloud.body.data.data.favorites.map((f: { title: string }) => f.title)).toContain('压缩与否');
  });
  it('is compressed from the first push of a later start, before any pull has answered', async () => {
    await signInWithSync();
    expect(localStorage.getItem('kesto.syncTakesGzip')).toBe(service.url);
    const codings: (string | null)[] = [];
    const realFetch = globalThis.fetch;
    // The pull of the later start cannot reach the service.
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
      if (String(input).includes('/account/sync/pull')) throw new TypeError('Failed to fetch');
      if (String(input).endsWith('/account/sync/push'))
        codings.push(new Headers(init?.headers).get('Content-Encoding'));
      return realFetch(input, init);
    });
    const restarted = createAccountFeature(wb);
    await restarted.initAccount();
    await vi.waitFor(() => expect(restarted.store.getState().syncStatus).toBe('error'));
    await wb.createFavorite('重启之后', '');
    await restarted.cloudPush();
    expect(codings).toEqual(['gzip']);
  });
});

it('立即同步 after a failed push pushes at once and notes when the sync ended', async () => {
  const phone = await signInWithSync();
  await wb.createFavorite('重试', '');
  vi.spyOn(globalThis, 'fetch').mockRejectedValueOnce(new TypeError('Failed to fetch'));
  await feature.cloudPush();
  expect(view().syncStatus).toBe('error');
  expect(view().toasts.map((t) => t.message)).toContain('网络异常，云同步推送失败');
  const failedAt = view().lastSyncedAt;

  setClock(() => 1_800_000_000_000);
  try {
    await feature.syncNow();
  } finally {
    setClock();
  }

  expect(view()).toMatchObject({ syncStatus: 'synced', lastSyncedAt: 1_800_000_000_000 });
  expect(failedAt).not.toBe(1_800_000_000_000);
  const other = await service.signIn(phone);
  const cloud = await service.call('GET', '/account/sync/pull?since=0', { token: other.token });
  expect(cloud.body.data.data.favorites.map((f: { title: string }) => f.title)).toContain('重试');
});
