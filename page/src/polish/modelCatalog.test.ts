// @vitest-environment node
// The catalogue only talks HTTPS; here every HTTPS origin is routed to the loopback fake service,
// so the provider formats are exercised under their real preset addresses.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { CHAT_SCRIPTS } from '../../../tools/fake-ai/chat.mjs';
import { FILTER_CASES } from '../../../tools/fake-ai/models.mjs';
import { type FakeAiService, startFakeAiService } from '../../../tools/fake-ai/service.mjs';
import { AI_PROVIDER_PRESETS } from './aiPresets';
import { fetchAiModelCatalog } from './modelCatalog';
import { setCatalogueTimeoutForTests } from './seams';

let service: FakeAiService;
let target = '';
const requestedOrigins: string[] = [];
const presetUrl = (key: string) => AI_PROVIDER_PRESETS.find((p) => p.key === key)?.baseUrl ?? '';
const CUSTOM = 'https://models.example.test/v1';

beforeAll(async () => {
  service = await startFakeAiService({ slowMs: 1000 });
  target = service.origin;
  const realFetch = globalThis.fetch;
  vi.stubGlobal('fetch', (input: string | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    requestedOrigins.push(url.origin);
    return realFetch(`${target}${url.pathname}${url.search}`, init);
  });
});
afterAll(async () => {
  vi.unstubAllGlobals();
  await service.close();
});
afterEach(() => {
  service.reset();
  requestedOrigins.length = 0;
  setCatalogueTimeoutForTests();
});

async function failure(run: Promise<unknown>): Promise<Error> {
  try {
    await run;
  } catch (error) {
    return error as Error;
  }
  throw new Error('expected a failure');
}

const chatModelIds = Object.keys(CHAT_SCRIPTS);

describe('fetchAiModelCatalog: the five listing formats', () => {
  it.each([
    ['deepseek', '/v1/models', {}, { authorization: 'Bearer sk-fake' }, 'after_id', 'fake-403'],
    [
      'anthropic',
      '/v1/models',
      { limit: '1000' },
      {
        'x-api-key': 'sk-fake',
        'anthropic-version': '2023-06-01',
        'anthropic-dangerous-direct-browser-access': 'true',
      },
      'after_id',
      'fake-403',
    ],
    [
      'google',
      '/v1beta/models',
      { pageSize: '1000' },
      { 'x-goog-api-key': 'sk-fake' },
      'pageToken',
      'page-1',
    ],
    [
      'cohere',
      '/v1/models',
      { endpoint: 'chat' },
      { authorization: 'Bearer sk-fake' },
      'page_token',
      'page-1',
    ],
    [
      'alibaba',
      '/api/v1/models',
      { page_size: '100', capabilities: 'TG', page_no: '1' },
      { authorization: 'Bearer sk-fake' },
      'page_no',
      '2',
    ],
  ])(
    '%s: GET %s at the origin, two pages, filtered',
    async (key, path, query, headers, tokenParam, token) => {
      const models = await fetchAiModelCatalog({ baseUrl: presetUrl(key), apiKey: 'sk-fake' });

      expect(models.map((m) => m.id)).toEqual(chatModelIds);
      // Cohere lists no display name apart from the id.
      expect(models[0].name).toBe(key === 'cohere' ? undefined : CHAT_SCRIPTS['fake-ok']);
      expect(models[1].contextWindow ?? models[1].inputTokenLimit).toBe(128000);
      const [first, second, ...rest] = service.traffic();
      expect(rest).toEqual([]);
      expect(new Set(requestedOrigins)).toEqual(new Set([new URL(presetUrl(key)).origin]));
      expect(first.path).toBe(path);
      expect(first.query).toEqual(query);
      expect(first.headers).toMatchObject({ accept: 'application/json', ...headers });
      expect(first.headers.cookie).toBeUndefined();
      expect(second.query).toEqual({ ...query, [tokenParam]: token });
    },
  );

  it('keeps the first entry of an id with its own name and numbers, in the order of first appearance', async () => {
    const models = await fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: 'sk-list-dup' });
    expect(models).toEqual([
      { id: 'fake-a', name: 'first A', contextWindow: 1000 },
      { id: 'fake-b' },
      { id: 'fake-c' },
    ]);
  });

  it('drops what is not for text generation and keeps the rest', async () => {
    const models = await fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: 'sk-list-filters' });
    expect(models.map((m) => m.id)).toEqual(FILTER_CASES.filter((c) => c.kept).map((c) => c.entry.id));
  });

  it('reads a body sent without a content-length', async () => {
    const models = await fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: 'sk-list-length-less' });
    expect(models).toEqual([{ id: 'fake-ok' }]);
  });
});

describe('fetchAiModelCatalog: failures', () => {
  it.each([
    ['has-more-no-last-id', CUSTOM, '模型目录分页信息无效'],
    ['next-link', CUSTOM, '当前模型目录分页格式不受支持，未缓存不完整结果'],
    ['repeat-token', CUSTOM, '模型目录分页重复，未缓存不完整结果'],
    ['repeat-token', presetUrl('google'), '模型目录分页重复，未缓存不完整结果'],
    ['alibaba-bad-total', presetUrl('alibaba'), '模型目录分页信息无效'],
    ['too-many-pages', CUSTOM, '模型目录页数过多，未缓存不完整结果'],
    ['too-big', CUSTOM, '模型目录过大，未缓存不完整结果'],
    ['empty', CUSTOM, '未获取到可用于文本生成的模型，请使用预设或手动输入'],
    ['not-json', CUSTOM, '模型目录响应无效，请稍后重试'],
    ['oversized-header', CUSTOM, '模型目录响应无效或过大'],
    ['oversized-stream', CUSTOM, '模型目录响应过大'],
    ['status-404', CUSTOM, '当前地址不提供可用的模型目录，请使用预设或手动输入'],
    ['status-403', CUSTOM, '无法读取模型目录，请检查 API Key 和访问权限'],
    ['status-429', CUSTOM, '模型目录请求过于频繁，请稍后重试'],
    ['status-502', CUSTOM, '服务商暂时无法提供模型目录，请稍后重试'],
  ])('sk-list-%s at %s → %s', async (scenario, baseUrl, message) => {
    const error = await failure(fetchAiModelCatalog({ baseUrl, apiKey: `sk-list-${scenario}` }));
    expect(error).toMatchObject({ name: 'AiModelListError', message });
    if (scenario === 'too-many-pages') expect(service.traffic()).toHaveLength(20);
  });

  it.each([
    ['http://models.example.test/v1'],
    ['https://user:pw@models.example.test/v1'],
    ['https://models.example.test/v1?x=1'],
    ['https://models.example.test/v1?'],
    ['https://models.example.test/v1#top'],
    ['models.example.test/v1'],
  ])('%s is refused before anything is sent', async (baseUrl) => {
    const error = await failure(fetchAiModelCatalog({ baseUrl, apiKey: 'sk-fake' }));
    expect(error.message).toBe('请填写不含账号、查询参数或片段的 HTTPS Base URL');
    expect(service.requests).toHaveLength(0);
  });

  it('a blank key and a cancelled signal fail before anything is sent', async () => {
    expect((await failure(fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: ' \n' }))).message).toBe(
      '请先填写当前服务商的 API Key',
    );
    const controller = new AbortController();
    controller.abort();
    expect(
      (await failure(fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: 'k' }, controller.signal))).message,
    ).toBe('模型列表刷新已取消');
    expect(service.requests).toHaveLength(0);
  });

  it('cancellation and the time limit explain a fetch they ended', async () => {
    const controller = new AbortController();
    setTimeout(() => controller.abort(), 100);
    const cancelled = await failure(
      fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: 'sk-list-slow' }, controller.signal),
    );
    expect(cancelled.message).toBe('模型列表刷新已取消');

    setCatalogueTimeoutForTests(100);
    const late = await failure(fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: 'sk-list-slow' }));
    expect(late.message).toBe('模型目录刷新超时，请稍后重试');
  });

  it('an unreachable service is a network failure', async () => {
    const gone = await startFakeAiService();
    target = gone.origin;
    await gone.close();
    try {
      const error = await failure(fetchAiModelCatalog({ baseUrl: CUSTOM, apiKey: 'k' }));
      expect(error.message).toBe('无法读取模型目录，请检查网络或服务商的跨域访问支持');
    } finally {
      target = service.origin;
    }
  });
});
