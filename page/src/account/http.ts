import { accountBaseUrl } from './baseUrl';
import { readAccountEnvelope } from './envelope';
import { AccountHttpError, AccountNetworkError } from './errors';
import { getAccountToken } from './tokenStore';

export const ACCOUNT_POST_TIMEOUT_MS = 15_000;

function bearerHeader(): Record<string, string> {
  const token = getAccountToken();
  return token ? { Authorization: `Bearer ${token}` } : {};
}

/**
 * POSTs JSON to the account service and reads its envelope. Fails with AccountHttpError when the
 * service refused, with AccountNetworkError for anything else (no connection, cancelled, 15 s up).
 */
export async function accountPost(
  path: string,
  body: unknown,
  options: { bearer?: boolean; signal?: AbortSignal } = {},
): Promise<unknown> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ACCOUNT_POST_TIMEOUT_MS);
  const { signal } = options;
  const onCancel = () => controller.abort();
  if (signal?.aborted) controller.abort();
  signal?.addEventListener('abort', onCancel);
  try {
    const response = await fetch(`${accountBaseUrl()}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...(options.bearer ? bearerHeader() : {}) },
      body: JSON.stringify(body),
      signal: controller.signal,
    });
    return readAccountEnvelope(response.status, await response.text());
  } catch (error) {
    if (error instanceof AccountHttpError) throw error;
    throw new AccountNetworkError(undefined, { cause: error });
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', onCancel);
  }
}

/** The signed-in user of the stored token (the session check). No time limit of its own. */
export async function fetchAccountMe(): Promise<unknown> {
  if (!getAccountToken()) throw new Error('未登录');
  let response: Response;
  let text: string;
  try {
    response = await fetch(`${accountBaseUrl()}/account/me`, { headers: bearerHeader() });
    text = await response.text();
  } catch (error) {
    throw new AccountNetworkError('网络异常', { cause: error });
  }
  const data = readAccountEnvelope(response.status, text);
  if (typeof data === 'object' && data !== null && 'user' in data) return (data as { user: unknown }).user;
  return data;
}
