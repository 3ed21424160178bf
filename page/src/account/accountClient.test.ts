import Dexie from 'dexie';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestService, type TestService } from '../../../server/testing.mjs';
import { conversationRepo, currentDatabaseName, resetCurrentDatabaseForTests } from '../store';
import type { WorkbenchStore } from '../workbench';
import { freshWorkbench } from '../workbench/testSupport';
import { type AccountFeature, createAccountFeature } from './accountFeature';
import { setAccountBaseUrl } from './baseUrl';
import { smsLoginErrorMessage } from './messages';
import { ACCOUNT_TOKEN_KEY, resetAccountTokenStoreForTests } from './tokenStore';

let service: TestService;
let wb: WorkbenchStore;
let account: AccountFeature;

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
  account = createAccountFeature(wb);
});

afterEach(() => vi.restoreAllMocks());

async function dropDatabaseOf(centralUserId: string) {
  await Dexie.delete(`kesto-corpus-u-${centralUserId}`);
}

let phoneCounter = 0;
/** The workbench state with the account's fields beside it. */
const view = () => ({ ...wb.getState(), ...account.store.getState() });
/** A phone of its own for each login, so that the service's resend wait never applies. */
function nextPhone(): string {
  phoneCounter += 1;
  return `1390000${String(phoneCounter).padStart(4, '0')}`;
}

async function requestCode(phone: string): Promise<string> {
  service.codes.delete(phone);
  await account.accountSendSms(phone);
  return service.codeFor(phone);
}

describe('the session check at start-up', () => {
  it('a session the service no longer knows removes the token and returns to the anonymous library', async () => {
    const { user } = await service.signIn(nextPhone());
    await dropDatabaseOf(user.centralUserId);
    localStorage.setItem(ACCOUNT_TOKEN_KEY, 'revoked-or-made-up');
    localStorage.setItem('kesto.activeDbUser', user.centralUserId);
    // The page opens the last account's library before the session is checked.
    resetCurrentDatabaseForTests();
    expect(currentDatabaseName()).toBe(`kesto-corpus-u-${user.centralUserId}`);

    // As at page start: the first load and the session check run side by side. The first load
    // may fail once its database is switched away under it; the switch loads the new one.
    const firstLoad = wb.init().catch(() => undefined);
    await account.initAccount();
    await firstLoad;

    expect(localStorage.getItem(ACCOUNT_TOKEN_KEY)).toBeNull();
    expect(currentDatabaseName()).toBe('kesto-corpus');
    expect(localStorage.getItem('kesto.activeDbUser')).toBeNull();
    expect(view()).toMatchObject({ ready: true, accountStatus: 'anonymous', accountUser: null });
  });

  it('a failing service keeps the token and offers a retry that then signs in', async () => {
    const { token, user } = await service.signIn(nextPhone());
    localStorage.setItem(ACCOUNT_TOKEN_KEY, token);
    const broken = await startTestService();
    setAccountBaseUrl(broken.url);
    await broken.breakStorage();
    try {
      await wb.init();
      await account.initAccount();
      // The service's log line travels apart from its answer: it may be read a moment later.
      await vi.waitFor(() => expect(broken.requests()).toContain('GET /account/me'));
    } finally {
      setAccountBaseUrl(service.url);
      await broken.close();
    }
    expect(view()).toMatchObject({
      accountStatus: 'loading',
      accountStorageError: '暂无法验证登录状态，点击重试',
    });
    expect(localStorage.getItem(ACCOUNT_TOKEN_KEY)).toBe(token);

    await account.initAccount();
    expect(view()).toMatchObject({
      accountStatus: 'authed',
      accountStorageError: null,
      accountUser: user,
    });
    expect(currentDatabaseName()).toBe(`kesto-corpus-u-${user.centralUserId}`);
  });
});

describe('SMS login', () => {
  it('a code the service rejects inside a successful envelope reads as a wrong code', async () => {
    await wb.init();
    const phone = nextPhone();
    const code = await requestCode(phone);
    const wrong = code === '000000' ? '111111' : '000000';
    const failure = await account.accountLoginSms(phone, wrong).catch((error: unknown) => error);
    expect(failure).toMatchObject({ name: 'AccountHttpError', status: 200, code: 'invalid_code' });
    expect(smsLoginErrorMessage(failure)).toBe('验证码错误或已过期，请重新获取');
    expect(view().accountStatus).not.toBe('authed');
  });

  it('a refused token save rolls back to the previous library and view; "重试保存" reuses the accepted session', async () => {
    const first = await conversationRepo.create('first');
    const second = await conversationRepo.create('second');
    await wb.init();
    await account.initAccount();
    await wb.selectConversation(second.id);
    wb.setDraft('unsaved words');
    const phone = nextPhone();
    const code = await requestCode(phone);
    const logins = () => service.requests().filter((r) => r === 'POST /account/auth/sms/login').length;
    const loginsBefore = logins();

    const setItem = Storage.prototype.setItem;
    const refuse = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key,
      value,
    ) {
      if (key === ACCOUNT_TOKEN_KEY) throw new DOMException('quota', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
    const failure = await account.accountLoginSms(phone, code).catch((error: Error) => error);
    expect(failure).toMatchObject({
      message: '登录状态保存失败，请重试',
      accountDbRecoveryStatus: 'restored',
    });
    expect(currentDatabaseName()).toBe('kesto-corpus');
    expect(view()).toMatchObject({
      ready: true,
      accountStatus: 'anonymous',
      accountUser: null,
      activeId: second.id,
      draft: 'unsaved words',
    });
    expect(
      wb
        .getState()
        .conversations.map((c) => c.id)
        .sort(),
    ).toEqual([first.id, second.id].sort());
    expect(logins()).toBe(loginsBefore + 1);

    refuse.mockRestore();
    await account.accountLoginSms(phone, code);
    expect(logins()).toBe(loginsBefore + 1);
    expect(view().accountStatus).toBe('authed');
    expect(localStorage.getItem(ACCOUNT_TOKEN_KEY)).toBeTruthy();
    expect(currentDatabaseName()).toMatch(/^kesto-corpus-u-/);
  });

  it('logs in to the account library and logs out back to the anonymous one', async () => {
    await conversationRepo.create('anonymous only');
    await wb.init();
    await account.initAccount();
    const phone = nextPhone();
    const code = await requestCode(phone);
    await account.accountLoginSms(` ${phone} `, code);
    const user = view().accountUser as { centralUserId: string; phone: string };
    expect(user.phone).toBe(phone);
    expect(view()).toMatchObject({ accountStatus: 'authed', ready: true, syncVer: 0 });
    expect(view().conversations).toEqual([]);

    await account.accountUpdateDisplayName('  墨栈用户  ');
    expect(view().accountUser).toMatchObject({ nickname: '墨栈用户' });

    const token = localStorage.getItem(ACCOUNT_TOKEN_KEY) as string;
    await account.accountLogout();
    expect(view()).toMatchObject({ accountStatus: 'anonymous', accountUser: null, ready: true });
    expect(view().conversations.map((c) => c.title)).toEqual(['anonymous only']);
    expect(localStorage.getItem(ACCOUNT_TOKEN_KEY)).toBeNull();
    expect((await service.call('GET', '/account/me', { token })).status).toBe(401);
  });
});
