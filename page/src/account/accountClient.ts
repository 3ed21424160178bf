import { currentDatabaseName } from '../store';
import { accountDatabaseSwitcher } from './accountDatabaseSwitch';
import {
  AccountHttpError,
  OPERATION_SUPERSEDED,
  recoveryStatusOf,
  superseded,
  withRecoveryStatus,
} from './errors';
import { accountPost, fetchAccountMe } from './http';
import {
  DISPLAY_NAME_ACCOUNT_CHANGED,
  DISPLAY_NAME_ANSWER_ODD,
  DISPLAY_NAME_BUSY,
  DISPLAY_NAME_NOT_SIGNED_IN,
  displayNameErrorMessage,
} from './messages';
import { isValidPhone, isValidSmsCode, validateDisplayName } from './rules';
import {
  getAccountToken,
  loadAccountToken,
  persistAccountToken,
  setAccountTokenInMemory,
  TOKEN_SAVE_FAILED,
} from './tokenStore';
import type { AccountView, AccountWorkbench } from './workbenchPort';

/** The account as the service describes it; fields beyond these are kept and left unread. */
export interface AccountUser {
  id: string;
  centralUserId: string;
  phone?: string;
  email?: string;
  nickname?: string;
  [field: string]: unknown;
}

export const SMS_LOGIN_CACHE_MS = 300_000;
export const STORAGE_UNREADABLE = '登录状态暂无法读取，点击重试';
export const SESSION_UNVERIFIED = '暂无法验证登录状态，点击重试';
export const SESSION_NOT_UPDATED = '登录状态暂无法更新，点击重试';
export const LOGOUT_FAILED = '退出失败，登录状态仍保留，请重试';

interface LoginAnswer {
  token: string;
  user: AccountUser;
}

interface SmsLoginCacheEntry {
  phone: string;
  code: string;
  session: LoginAnswer;
  expiresAt: number;
}

export interface AccountActions {
  initAccount(): Promise<void>;
  accountSendSms(phone: string): Promise<void>;
  accountLoginSms(phone: string, code: string): Promise<void>;
  accountCancelSmsLogin(): void;
  accountUpdateDisplayName(name: string): Promise<void>;
  accountLogout(): Promise<void>;
}

export interface AccountClientHooks {
  /** Starts a cloud pull (not awaited) after a login or a confirmed session. */
  cloudPull(): Promise<void>;
  /** Runs when a database switch starts: a running polish and a pending push must stop. */
  onSwitchStart(): void;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

/** A user record the page can name a database after: an object with text `id` and `centralUserId`. */
export function isAccountUser(value: unknown): value is AccountUser {
  return isObject(value) && isText(value.id) && isText(value.centralUserId);
}

type NotedAccount = Pick<AccountView, 'accountUser' | 'accountStatus' | 'syncVer'> & {
  token: string | null;
};

export function createAccountClient(wb: AccountWorkbench, hooks: AccountClientHooks): AccountActions {
  let operation = 0;
  let displayNameGeneration = 0;
  let smsCache: SmsLoginCacheEntry | null = null;
  let smsCacheTimer: ReturnType<typeof setTimeout> | null = null;
  const switcher = accountDatabaseSwitcher(wb);

  function clearSmsCache(only?: SmsLoginCacheEntry): void {
    if (only && smsCache !== only) return;
    smsCache = null;
    if (smsCacheTimer !== null) clearTimeout(smsCacheTimer);
    smsCacheTimer = null;
  }

  function keepSmsCache(entry: SmsLoginCacheEntry): void {
    clearSmsCache();
    smsCache = entry;
    smsCacheTimer = setTimeout(() => clearSmsCache(entry), Math.max(0, entry.expiresAt - Date.now()));
  }

  /** Every login, logout and session check starts here; older ones then stop at their next step. */
  function beginAccountOperation(): number {
    clearSmsCache();
    displayNameGeneration += 1;
    wb.setState({ accountDisplayNameUpdating: false });
    operation += 1;
    return operation;
  }

  const currentOp = (n: number) => () => n === operation;

  function noteAccount(): NotedAccount {
    const { accountUser, accountStatus, syncVer } = wb.getState();
    return { accountUser, accountStatus, syncVer, token: getAccountToken() };
  }

  function noteView() {
    const { activeId, draft, drafts } = wb.getState();
    return { view: { activeId, draft, drafts }, dbName: currentDatabaseName() };
  }

  function restoreAccountState(noted: NotedAccount): void {
    wb.setState({
      accountUser: noted.accountUser,
      accountStatus: noted.accountStatus,
      syncVer: noted.syncVer,
    });
    try {
      setAccountTokenInMemory(noted.token);
    } catch (error) {
      console.error('[account] the previous token could not be put back', error);
    }
  }

  function resetAccountState(): void {
    try {
      setAccountTokenInMemory(null);
    } catch (error) {
      console.error('[account] the token could not be cleared', error);
    }
    wb.setState({ ready: false, accountUser: null, accountStatus: 'loading', syncVer: 0 });
  }

  function handleSwitchFailure(error: unknown, noted: NotedAccount): void {
    const status = recoveryStatusOf(error);
    if (status === 'restored') restoreAccountState(noted);
    else if (status === 'unrecoverable') resetAccountState();
  }

  function switchTo(
    user: AccountUser | null,
    n: number,
    extra: { signal?: AbortSignal; restore?: ReturnType<typeof noteView> } = {},
  ): Promise<boolean> {
    return switcher.switchAccountDatabase(user?.centralUserId ?? null, {
      stillCurrent: currentOp(n),
      signal: extra.signal,
      onSwitchStart: hooks.onSwitchStart,
      restore: extra.restore,
    });
  }

  function startPull(): void {
    hooks.cloudPull().catch((error) => console.error('[sync] pull failed', error));
  }

  async function completeLogin(
    token: string,
    user: AccountUser,
    n: number,
    signal?: AbortSignal,
  ): Promise<void> {
    const live = () => n === operation && !signal?.aborted;
    if (!live()) throw superseded();
    const noted = noteAccount();
    const before = noteView();
    wb.setState({ accountStatus: 'loading' });
    try {
      await switchTo(user, n, { signal });
      if (!live()) throw superseded();
      try {
        await persistAccountToken(token, live);
      } catch {
        if (n !== operation) throw superseded();
        await switchTo(noted.accountUser as AccountUser | null, n, { restore: before });
        restoreAccountState(noted);
        throw withRecoveryStatus(new Error(TOKEN_SAVE_FAILED), 'restored');
      }
      if (!live()) throw superseded();
      wb.setState({ accountUser: user, accountStatus: 'authed', accountStorageError: null, syncVer: 0 });
      startPull();
    } catch (error) {
      handleSwitchFailure(error, noted);
      throw error;
    }
  }

  return {
    async initAccount() {
      const n = beginAccountOperation();
      try {
        await loadAccountToken();
      } catch (error) {
        console.error('[account] token could not be read', error);
        if (n === operation) wb.setState({ accountStorageError: STORAGE_UNREADABLE });
        return;
      }
      if (n !== operation) return;
      wb.setState({ accountStorageError: null });
      const noted = noteAccount();

      if (!noted.token) {
        try {
          await switchTo(null, n);
        } catch (error) {
          handleSwitchFailure(error, noted);
          return;
        }
        if (n === operation) wb.setState({ accountStatus: 'anonymous', accountUser: null });
        return;
      }

      let user: unknown;
      try {
        user = await fetchAccountMe();
        // A user the page cannot name a database after is no confirmation of the session.
        if (!isAccountUser(user)) throw new Error('账号信息异常');
      } catch (error) {
        if (n !== operation) return;
        if (!(error instanceof AccountHttpError && error.status === 401)) {
          if (noted.accountStatus === 'loading') wb.setState({ accountStorageError: SESSION_UNVERIFIED });
          return;
        }
        try {
          await persistAccountToken(null, currentOp(n));
        } catch {
          if (n === operation) wb.setState({ accountStorageError: SESSION_NOT_UPDATED });
          return;
        }
        try {
          await switchTo(null, n);
        } catch (switchError) {
          handleSwitchFailure(switchError, noted);
          return;
        }
        if (n === operation) wb.setState({ accountUser: null, accountStatus: 'anonymous' });
        return;
      }

      if (n !== operation) return;
      try {
        await switchTo(user, n);
      } catch (error) {
        handleSwitchFailure(error, noted);
        return;
      }
      if (n !== operation) return;
      wb.setState({ accountUser: user, accountStatus: 'authed' });
      startPull();
    },

    async accountSendSms(rawPhone) {
      const phone = rawPhone.trim();
      if (!isValidPhone(phone)) throw new AccountHttpError('invalid_phone', 400, 'invalid_phone');
      const n = operation;
      const data = await accountPost('/account/auth/sms/send', { phone });
      if (!isObject(data) || data.sent !== true)
        throw new AccountHttpError('sms_send_failed', 502, 'sms_send_failed');
      if (n === operation) clearSmsCache();
    },

    async accountLoginSms(rawPhone, rawCode) {
      const phone = rawPhone.trim();
      const code = rawCode.trim();
      const cached = smsCache;
      const taken =
        cached && cached.phone === phone && cached.code === code && cached.expiresAt > Date.now()
          ? cached
          : null;
      const n = beginAccountOperation();

      let session: LoginAnswer;
      if (taken) {
        session = taken.session;
      } else {
        if (!isValidPhone(phone)) throw new AccountHttpError('invalid_phone', 400, 'invalid_phone');
        if (!isValidSmsCode(code)) throw new AccountHttpError('invalid_code', 400, 'invalid_code');
        const data = await accountPost('/account/auth/sms/login', { phone, code });
        const token = isObject(data) ? data.token : undefined;
        const user = isObject(data) ? data.user : undefined;
        if (
          typeof token !== 'string' ||
          token.trim() === '' ||
          !isAccountUser(user) ||
          user.phone !== phone
        ) {
          throw new AccountHttpError('invalid_session', 502, 'invalid_session');
        }
        session = { token, user };
      }
      if (n !== operation) throw new Error(OPERATION_SUPERSEDED);

      const entry = taken ?? { phone, code, session, expiresAt: Date.now() + SMS_LOGIN_CACHE_MS };
      keepSmsCache(entry);
      try {
        await completeLogin(session.token, session.user, n);
        clearSmsCache(entry);
      } catch (error) {
        // A refused token save keeps the accepted session, so "重试保存" does not ask the service again.
        const keep = n !== operation || (error instanceof Error && error.message === TOKEN_SAVE_FAILED);
        if (!keep) clearSmsCache(entry);
        throw error;
      }
    },

    accountCancelSmsLogin() {
      beginAccountOperation();
    },

    async accountUpdateDisplayName(name) {
      const start = wb.getState();
      const noted = start.accountUser as AccountUser | null;
      if (start.accountStatus !== 'authed' || !noted) throw new Error(DISPLAY_NAME_NOT_SIGNED_IN);
      if (start.accountDisplayNameUpdating) throw new Error(DISPLAY_NAME_BUSY);
      const op = operation;
      displayNameGeneration += 1;
      const g = displayNameGeneration;
      wb.setState({ accountDisplayNameUpdating: true });
      try {
        let returned: Record<string, unknown>;
        try {
          if (!getAccountToken()) throw new Error(DISPLAY_NAME_NOT_SIGNED_IN);
          const data = await accountPost(
            '/account/me/display-name',
            { displayName: validateDisplayName(name) },
            { bearer: true },
          );
          if (!isObject(data) || !isObject(data.user)) throw new Error(DISPLAY_NAME_ANSWER_ODD);
          returned = data.user;
        } catch (error) {
          throw new Error(displayNameErrorMessage(error), { cause: error });
        }
        const state = wb.getState();
        const current = state.accountUser as AccountUser | null;
        if (
          g !== displayNameGeneration ||
          op !== operation ||
          state.accountStatus !== 'authed' ||
          current?.id !== noted.id
        ) {
          throw new Error(DISPLAY_NAME_ACCOUNT_CHANGED);
        }
        if (
          returned.id !== noted.id ||
          returned.centralUserId !== noted.centralUserId ||
          returned.email !== noted.email
        ) {
          throw new Error(DISPLAY_NAME_ANSWER_ODD);
        }
        wb.setState({ accountUser: { ...noted, nickname: returned.nickname as string } });
      } finally {
        if (g === displayNameGeneration) wb.setState({ accountDisplayNameUpdating: false });
      }
    },

    async accountLogout() {
      const n = beginAccountOperation();
      const noted = noteAccount();
      const before = noteView();
      wb.setState({ accountStatus: 'loading' });
      try {
        await switchTo(null, n);
        if (n !== operation) throw superseded();
        // The token is still held, so the service can end this very session; its answer does not matter.
        await accountPost('/account/logout', {}, { bearer: true }).catch(() => undefined);
        try {
          await persistAccountToken(null, currentOp(n));
        } catch {
          if (n !== operation) throw superseded();
          await switchTo(noted.accountUser as AccountUser | null, n, { restore: before });
          restoreAccountState(noted);
          throw withRecoveryStatus(new Error(LOGOUT_FAILED), 'restored');
        }
        if (n !== operation) throw superseded();
        wb.setState({ accountUser: null, accountStatus: 'anonymous', syncVer: 0 });
      } catch (error) {
        handleSwitchFailure(error, noted);
        throw error;
      }
    },
  };
}
