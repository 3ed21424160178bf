import { normalizeBaseUrl } from '../store';
import type { AiModelInfo } from '../store/records';
import { findAiPreset } from './aiSettings';
import { asObject, type CatalogueKind, cleanText, toModelInfo } from './modelEntries';
import { catalogueTimeoutMs } from './seams';

/** A model catalogue failure, with the message the status line shows. */
export class AiModelListError extends Error {
  override readonly name = 'AiModelListError';
}

export const CATALOGUE_LIMITS = {
  pages: 20,
  models: 10_000,
  bodyBytes: 2 * 1024 * 1024,
} as const;

const MSG = {
  badBaseUrl: '请填写不含账号、查询参数或片段的 HTTPS Base URL',
  noKey: '请先填写当前服务商的 API Key',
  cancelled: '模型列表刷新已取消',
  timeout: '模型目录刷新超时，请稍后重试',
  network: '无法读取模型目录，请检查网络或服务商的跨域访问支持',
  noCatalogue: '当前地址不提供可用的模型目录，请使用预设或手动输入',
  denied: '无法读取模型目录，请检查 API Key 和访问权限',
  tooFrequent: '模型目录请求过于频繁，请稍后重试',
  unavailable: '服务商暂时无法提供模型目录，请稍后重试',
  invalidOrLarge: '模型目录响应无效或过大',
  tooLarge: '模型目录响应过大',
  invalid: '模型目录响应无效，请稍后重试',
  noModels: '未获取到可用于文本生成的模型，请使用预设或手动输入',
  tooManyModels: '模型目录过大，未缓存不完整结果',
  badPaging: '模型目录分页信息无效',
  unsupportedPaging: '当前模型目录分页格式不受支持，未缓存不完整结果',
  repeatedToken: '模型目录分页重复，未缓存不完整结果',
  tooManyPages: '模型目录页数过多，未缓存不完整结果',
} as const;

const KIND_OF_PRESET: Record<string, CatalogueKind> = {
  anthropic: 'anthropic',
  google: 'google',
  cohere: 'cohere',
  alibaba: 'alibaba',
};

/** The listing format of a base URL, decided by the preset it belongs to. */
export function catalogueKind(baseUrl: string): CatalogueKind {
  return KIND_OF_PRESET[findAiPreset(baseUrl)?.key ?? ''] ?? 'standard';
}

interface KindSpec {
  path(base: URL): string;
  headers(key: string): Record<string, string>;
  query: Record<string, string>;
  list(body: Record<string, unknown>): unknown;
  tokenParam: string;
}

const bearer = (key: string) => ({ Authorization: `Bearer ${key}` });
const belowBase = (base: URL) => `${base.pathname.replace(/\/+$/, '')}/models`;

const KINDS: Record<CatalogueKind, KindSpec> = {
  standard: { path: belowBase, headers: bearer, query: {}, list: (b) => b.data, tokenParam: 'after_id' },
  anthropic: {
    path: belowBase,
    headers: (key) => ({
      'x-api-key': key,
      'anthropic-version': '2023-06-01',
      'anthropic-dangerous-direct-browser-access': 'true',
    }),
    query: { limit: '1000' },
    list: (b) => b.data,
    tokenParam: 'after_id',
  },
  google: {
    path: () => '/v1beta/models',
    headers: (key) => ({ 'x-goog-api-key': key }),
    query: { pageSize: '1000' },
    list: (b) => b.models,
    tokenParam: 'pageToken',
  },
  cohere: {
    path: () => '/v1/models',
    headers: bearer,
    query: { endpoint: 'chat' },
    list: (b) => b.models,
    tokenParam: 'page_token',
  },
  alibaba: {
    path: () => '/api/v1/models',
    headers: bearer,
    query: { page_size: '100', capabilities: 'TG' },
    list: (b) => asObject(b.output).models,
    tokenParam: 'page_no',
  },
};

function fail(message: string): never {
  throw new AiModelListError(message);
}

/** An absolute HTTPS URL without credentials, query or fragment, or undefined. */
function catalogueBase(baseUrl: string): URL | undefined {
  let url: URL;
  try {
    url = new URL(normalizeBaseUrl(baseUrl));
  } catch {
    return undefined;
  }
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '') return undefined;
  // An empty "?" or "#" still serialises; refuse those as well.
  if (/[?#]/.test(url.href)) return undefined;
  return url;
}

function statusMessage(status: number): string {
  if (status === 404 || status === 405 || status === 501) return MSG.noCatalogue;
  if (status === 401 || status === 403) return MSG.denied;
  if (status === 429) return MSG.tooFrequent;
  return MSG.unavailable;
}

/** Reads at most the byte limit, counting what actually arrives, and parses it as JSON. */
async function readListing(response: Response): Promise<Record<string, unknown>> {
  const announced = Number(response.headers.get('content-length') ?? '0');
  if (!response.body || announced > CATALOGUE_LIMITS.bodyBytes) {
    void response.body?.cancel().catch(() => {});
    fail(MSG.invalidOrLarge);
  }
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (received > CATALOGUE_LIMITS.bodyBytes) {
      void reader.cancel().catch(() => {});
      fail(MSG.tooLarge);
    }
    parts.push(value);
  }
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    fail(MSG.invalid);
  }
  return asObject(value);
}

function nextToken(kind: CatalogueKind, body: Record<string, unknown>, count: number, page: number) {
  switch (kind) {
    case 'google':
      return cleanText(body.nextPageToken);
    case 'cohere':
      return cleanText(body.next_page_token);
    case 'alibaba': {
      const total = asObject(body.output).total;
      if (typeof total !== 'number' || !Number.isSafeInteger(total) || total < count) fail(MSG.badPaging);
      return count < total ? String(page + 1) : undefined;
    }
    default:
      if (body.has_more === true) return cleanText(body.last_id) ?? fail(MSG.badPaging);
      if (body.next || body.next_page_token) fail(MSG.unsupportedPaging);
      return undefined;
  }
}

async function fetchPages(kind: CatalogueKind, base: URL, apiKey: string, signal: AbortSignal) {
  const spec = KINDS[kind];
  const url = new URL(spec.path(base), base.origin);
  for (const [name, value] of Object.entries(spec.query)) url.searchParams.set(name, value);
  const headers = { Accept: 'application/json', ...spec.headers(apiKey) };
  const kept = new Map<string, AiModelInfo>();
  const usedTokens = new Set<string>();
  let count = 0;

  for (let page = 1; page <= CATALOGUE_LIMITS.pages; page += 1) {
    signal.throwIfAborted();
    if (kind === 'alibaba') url.searchParams.set('page_no', String(page));
    const response = await fetch(url, {
      method: 'GET',
      headers,
      redirect: 'error',
      credentials: 'omit',
      cache: 'no-store',
      referrerPolicy: 'no-referrer',
      signal,
    });
    if (response.status < 200 || response.status > 299) {
      void response.body?.cancel().catch(() => {});
      fail(statusMessage(response.status));
    }
    const body = await readListing(response);
    signal.throwIfAborted();

    const list = spec.list(body);
    if (!Array.isArray(list) || list.length === 0 || list.length > CATALOGUE_LIMITS.models)
      fail(MSG.noModels);
    count += list.length;
    if (count > CATALOGUE_LIMITS.models) fail(MSG.tooManyModels);
    for (const entry of list) {
      const info = toModelInfo(kind, entry);
      if (info && !kept.has(info.id)) kept.set(info.id, info);
    }

    const token = nextToken(kind, body, count, page);
    if (token === undefined) {
      if (kept.size === 0) fail(MSG.noModels);
      return [...kept.values()];
    }
    if (usedTokens.has(token)) fail(MSG.repeatedToken);
    usedTokens.add(token);
    if (kind !== 'alibaba') url.searchParams.set(spec.tokenParam, token);
  }
  return fail(MSG.tooManyPages);
}

/**
 * The text-generation models of a provider, read page by page under one time limit. Only a
 * complete, consistent catalogue is returned; every anomaly fails the whole fetch.
 */
export async function fetchAiModelCatalog(
  connection: { baseUrl: string; apiKey: string },
  signal?: AbortSignal,
): Promise<AiModelInfo[]> {
  const base = catalogueBase(connection.baseUrl);
  if (!base) fail(MSG.badBaseUrl);
  if (connection.apiKey.trim() === '') fail(MSG.noKey);
  if (signal?.aborted) fail(MSG.cancelled);

  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, catalogueTimeoutMs());
  const onCallerAbort = () => controller.abort();
  signal?.addEventListener('abort', onCallerAbort, { once: true });
  try {
    return await fetchPages(catalogueKind(connection.baseUrl), base, connection.apiKey, controller.signal);
  } catch (error) {
    // Cancellation and the time limit explain any failure they caused, whatever it looked like.
    if (signal?.aborted) throw new AiModelListError(MSG.cancelled);
    if (timedOut) throw new AiModelListError(MSG.timeout);
    if (error instanceof AiModelListError) throw error;
    throw new AiModelListError(MSG.network);
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', onCallerAbort);
  }
}
