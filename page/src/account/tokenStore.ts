import { invokeHost, isDesktop } from '../host/runtime';
import { OPERATION_SUPERSEDED } from './errors';

/** Where the web keeps the token, and where older desktop builds left it. */
export const ACCOUNT_TOKEN_KEY = 'kesto.accountToken';
export const TOKEN_SAVE_FAILED = '登录状态保存失败，请重试';

/** Desktop only: the token read from the vault (or just written to it). */
let memoryToken: string | null = null;
/** Vault reads and writes never overlap; each waits for the one before, whatever its outcome. */
let queue: Promise<unknown> = Promise.resolve();

function enqueue<T>(task: () => Promise<T>): Promise<T> {
  const run = queue.then(task, task);
  queue = run.catch(() => undefined);
  return run;
}

function readLocal(): string | null {
  try {
    return globalThis.localStorage?.getItem(ACCOUNT_TOKEN_KEY) || null;
  } catch {
    return null;
  }
}

/**
 * Desktop: reads the token from the vault into memory, moving a token that an older build left in
 * localStorage into the vault first. The localStorage copy is removed only once the vault holds a
 * token, so a failed move never loses it. On the web there is nothing to load.
 */
export function loadAccountToken(): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  return enqueue(async () => {
    let token = await invokeHost('account_token_read');
    const legacy = globalThis.localStorage?.getItem(ACCOUNT_TOKEN_KEY) || null;
    if (!token && legacy) {
      await invokeHost('account_token_write', { token: legacy });
      token = legacy;
    }
    if (legacy) globalThis.localStorage?.removeItem(ACCOUNT_TOKEN_KEY);
    memoryToken = token || null;
  });
}

/** Immediate: the memory token on the desktop, the stored one on the web. */
export function getAccountToken(): string | null {
  return isDesktop() ? memoryToken : readLocal();
}

/**
 * Immediate: desktop sets the memory token only; web writes or removes the stored token and fails
 * when localStorage refuses.
 */
export function setAccountTokenInMemory(token: string | null): void {
  if (isDesktop()) {
    memoryToken = token;
    return;
  }
  try {
    if (token) globalThis.localStorage.setItem(ACCOUNT_TOKEN_KEY, token);
    else globalThis.localStorage.removeItem(ACCOUNT_TOKEN_KEY);
  } catch (error) {
    throw new Error(TOKEN_SAVE_FAILED, { cause: error });
  }
}

/**
 * Queued: writes (or, with null, removes) the stored token, unless the operation that asked for it
 * has been superseded by the time its turn comes.
 */
export function persistAccountToken(token: string | null, stillCurrent: () => boolean): Promise<void> {
  return enqueue(async () => {
    if (!stillCurrent()) throw new Error(OPERATION_SUPERSEDED);
    if (!isDesktop()) {
      setAccountTokenInMemory(token);
      return;
    }
    if (token) await invokeHost('account_token_write', { token });
    else await invokeHost('account_token_delete');
    memoryToken = token;
  });
}

/** Test seam: forget the memory token and the queue. */
export function resetAccountTokenStoreForTests(): void {
  memoryToken = null;
  queue = Promise.resolve();
}
