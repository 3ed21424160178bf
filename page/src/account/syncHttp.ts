import { accountBaseUrl } from './baseUrl';
import { responseText } from './bigText';
import type { SyncPayload } from './syncCollections';
import { getAccountToken } from './tokenStore';

export const PUSH_SOFT_LIMIT = 8 * 1024 * 1024;
export const DELETE_REQUEST_TIMEOUT_MS = 15_000;

const PULL_NETWORK_FAILED = '网络异常，云同步拉取失败';
const PUSH_NETWORK_FAILED = '网络异常，云同步推送失败';

/**
 * The sync calls' envelope: 2xx, a truthy `success` and `data` present; answers `data`. A refusal
 * fails with the service's explanation where it gives one (which record of a push it refused),
 * else with its error code.
 */
export function readSyncEnvelope(status: number, bodyText: string): unknown {
  let body: unknown;
  try {
    body = JSON.parse(bodyText);
  } catch {
    body = undefined;
  }
  const envelope = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : undefined;
  if (status >= 200 && status < 300 && envelope?.success && 'data' in envelope) return envelope.data;
  const error = envelope?.error;
  const explanation = envelope?.message;
  if (
    typeof error === 'string' &&
    error !== '' &&
    typeof explanation === 'string' &&
    explanation.trim() !== ''
  ) {
    throw new Error(explanation.trim());
  }
  throw new Error(typeof error === 'string' && error !== '' ? error : `同步失败（${status}）`);
}

/** Bytes of a text in UTF-8, counted without encoding a copy of it. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

function bearer(token: string): Record<string, string> {
  return { Authorization: `Bearer ${token}` };
}

/** Where the sync calls go and with which session: passed in, so a worker can make them too. */
export interface SyncService {
  baseUrl: string;
  token: string | null;
}

export function currentSyncService(): SyncService {
  return { baseUrl: accountBaseUrl(), token: getAccountToken() };
}

/** The service says in every answer which request codings it takes. */
function takesGzip(response: Response): boolean {
  const codings = response.headers.get('Accept-Encoding') ?? '';
  return codings.split(',').some((coding) => coding.trim().split(';')[0].trim().toLowerCase() === 'gzip');
}

/** The push body gzip-compressed; a library's JSON shrinks to a fraction on the wire. */
export async function gzipText(text: string): Promise<Blob> {
  const raw = new Response(text).body;
  if (!raw) throw new Error('no body stream');
  return new Response(raw.pipeThrough(new CompressionStream('gzip'))).blob();
}

export interface SyncAnswer {
  /** The answer said the service takes gzip-compressed pushes. */
  takesGzip: boolean;
}

/** The service's changes after version `since`, and its version now. */
export async function pullSync(
  since: number,
  service: SyncService = currentSyncService(),
): Promise<SyncAnswer & { payload: SyncPayload; version: number }> {
  let status: number;
  let text: string;
  let gzip: boolean;
  try {
    const { token } = service;
    if (!token) throw new Error('no token');
    const response = await fetch(
      `${service.baseUrl}/account/sync/pull?since=${encodeURIComponent(String(since))}`,
      {
        headers: bearer(token),
      },
    );
    status = response.status;
    gzip = takesGzip(response);
    text = await responseText(response);
  } catch (error) {
    throw new Error(PULL_NETWORK_FAILED, { cause: error });
  }
  const data = readSyncEnvelope(status, text) as Record<string, unknown> | null;
  const payload =
    data && typeof data.data === 'object' && data.data !== null ? (data.data as SyncPayload) : {};
  const version = typeof data?.version === 'number' ? data.version : 0;
  return { payload, version, takesGzip: gzip };
}

export interface PushOptions {
  service?: SyncService;
  /** Compress the body: only for a service that said it takes gzip. */
  gzip?: boolean;
  /** Told the body's size in bytes, raw and as sent. */
  onBody?: (rawBytes: number, sentBytes: number) => void;
}

/** Sends the whole library; answers whether the service found it stale. */
export async function pushSync(
  payload: SyncPayload,
  baseVer: number,
  options: PushOptions = {},
): Promise<SyncAnswer & { stale: boolean }> {
  const service = options.service ?? currentSyncService();
  let status: number;
  let text: string;
  let gzip: boolean;
  try {
    const { token } = service;
    if (!token) throw new Error('no token');
    const json = JSON.stringify({ data: payload, baseVer });
    const size = utf8Length(json);
    if (size > PUSH_SOFT_LIMIT) console.warn(`[sync] push 体积 ${size}B 超过软上限 ${PUSH_SOFT_LIMIT}B`);
    const headers: Record<string, string> = { 'Content-Type': 'application/json', ...bearer(token) };
    let body: string | Blob = json;
    if (options.gzip) {
      body = await gzipText(json);
      headers['Content-Encoding'] = 'gzip';
    }
    options.onBody?.(size, typeof body === 'string' ? size : body.size);
    const response = await fetch(`${service.baseUrl}/account/sync/push`, {
      method: 'POST',
      headers,
      body,
    });
    status = response.status;
    gzip = takesGzip(response);
    text = await response.text();
  } catch (error) {
    throw new Error(PUSH_NETWORK_FAILED, { cause: error });
  }
  const data = readSyncEnvelope(status, text) as Record<string, unknown> | null;
  return { stale: data?.stale === true, takesGzip: gzip };
}

/** Deletes the cloud copies of conversations (at most one batch of ids per call). */
export async function deleteCloudConversations(ids: readonly string[]): Promise<void> {
  const token = getAccountToken();
  if (!token) throw new Error('未登录，无法同步');
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), DELETE_REQUEST_TIMEOUT_MS);
  try {
    const response = await fetch(`${accountBaseUrl()}/account/sync/delete-conversations`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...bearer(token) },
      body: JSON.stringify({ ids }),
      signal: controller.signal,
    });
    readSyncEnvelope(response.status, await response.text());
  } finally {
    clearTimeout(timer);
  }
}
