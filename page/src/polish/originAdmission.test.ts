import { describe, expect, it, vi } from 'vitest';
import type { AiOriginsAnswer } from '../host/runtime';
import { aiOriginOf, createOriginAdmission, isAllowableOrigin, sourceAdmits } from './originAdmission';
import { AiOriginNotAdmittedError, CHAT_MESSAGES } from './requestErrors';

const ADMITTED = [
  "'self'",
  'https://api.deepseek.com',
  'https://account.kesto.invalid',
  'http://127.0.0.1:5312',
];

describe('which origin a base URL needs, and whether a policy source admits it', () => {
  it.each([
    ['http://127.0.0.1:11434/v1', 'http://127.0.0.1:11434'],
    ['  HTTPS://LLM.Example.org:443/v1/  ', 'https://llm.example.org'],
    ['http://[::1]:8080/v1', 'http://[::1]:8080'],
    ['ftp://files.example.org', null],
    ['not a url', null],
  ])('%s needs %s', (baseUrl, origin) => {
    expect(aiOriginOf(baseUrl)).toBe(origin);
  });

  it.each([
    ['https://api.deepseek.com', 'https://api.deepseek.com', true],
    ['https://api.deepseek.com', 'https://api.deepseek.com:8443', false],
    ['https://api.deepseek.com', 'http://api.deepseek.com', false],
    ['http://127.0.0.1:5312', 'http://127.0.0.1:5312', true],
    ['http://127.0.0.1:5312', 'http://127.0.0.1:5313', false],
    ['http://127.0.0.1:5312', 'https://127.0.0.1:5312', true],
    ['http://llm.example.org', 'https://llm.example.org', true],
    ['http://localhost:8080', 'http://127.0.0.1:8080', false],
    ["'self'", 'https://api.deepseek.com', false],
    ['kesto://app', 'https://app', false],
  ])('source %s admits %s: %s', (source, origin, admits) => {
    expect(sourceAdmits(source, origin)).toBe(admits);
  });

  it.each([
    ['https://llm.example.org:8443', true],
    ['http://127.0.0.1:11434', true],
    ['http://127.9.9.9', true],
    ['http://localhost:8080', true],
    ['http://[::1]:8080', true],
    ['http://192.168.1.5:11434', false],
    ['http://llm.example.org', false],
  ])('%s may be allowed: %s', (origin, allowable) => {
    expect(isAllowableOrigin(origin)).toBe(allowable);
  });
});

function admission({ desktop = true, allowed = [] as string[] } = {}) {
  const answer = (): AiOriginsAnswer => ({ allowed: [...allowed], admitted: ADMITTED });
  const deps = {
    available: () => desktop,
    list: vi.fn(async () => answer()),
    allow: vi.fn(async (origin: string) => {
      allowed.push(origin);
      return answer();
    }),
    remove: vi.fn(async (origin: string) => {
      allowed.splice(allowed.indexOf(origin), 1);
      return answer();
    }),
    reload: vi.fn(async () => {}),
    keepNote: vi.fn(),
    takeNote: vi.fn(() => null),
  };
  return { deps, origins: createOriginAdmission(deps) };
}

const networkError = () => new Error(CHAT_MESSAGES.network);

describe('explaining a failed request', () => {
  it('a network failure towards an origin this document does not admit becomes the clear error', async () => {
    const { origins, deps } = admission();
    const explained = await origins.explain(networkError(), 'http://127.0.0.1:11434/v1');
    expect(explained).toBeInstanceOf(AiOriginNotAdmittedError);
    expect(explained).toMatchObject({
      message: '桌面版尚未允许连接该地址',
      origin: 'http://127.0.0.1:11434',
    });
    // The document's policy is asked for once.
    await origins.explain(networkError(), 'https://llm.example.org/v1');
    expect(deps.list).toHaveBeenCalledTimes(1);
  });

  it('keeps every other failure as it was', async () => {
    const { origins } = admission();
    const web = admission({ desktop: false }).origins;
    const http401 = new Error('请求失败（HTTP 401）：API Key 无效或已过期');
    const cases: [typeof origins, Error, string][] = [
      [origins, networkError(), 'http://127.0.0.1:5312/v1'], // admitted: the service itself failed
      [origins, networkError(), 'https://api.deepseek.com/v1'],
      [origins, http401, 'http://127.0.0.1:11434/v1'], // an answer came, so nothing was refused
      [web, networkError(), 'http://127.0.0.1:11434/v1'], // a plain browser has no such policy
    ];
    for (const [subject, error, baseUrl] of cases) expect(await subject.explain(error, baseUrl)).toBe(error);
  });

  it('a host that cannot answer leaves the generic message, and is asked again next time', async () => {
    const { origins, deps } = admission();
    deps.list.mockRejectedValueOnce(new Error('ai_origins_list: unavailable'));
    const error = networkError();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await origins.explain(error, 'http://127.0.0.1:11434/v1')).toBe(error);
    expect(await origins.explain(networkError(), 'http://127.0.0.1:11434/v1')).toBeInstanceOf(
      AiOriginNotAdmittedError,
    );
    expect(deps.list).toHaveBeenCalledTimes(2);
  });
});

describe('allowing and removing', () => {
  it('the host changes its list first, then the page reloads; a refusal reloads nothing', async () => {
    const { origins, deps } = admission();
    const order: string[] = [];
    deps.allow.mockImplementationOnce(async (origin) => {
      order.push(`allow ${origin}`);
      return { allowed: [origin], admitted: ADMITTED };
    });
    deps.reload.mockImplementation(async () => {
      order.push('reload');
    });
    deps.keepNote.mockImplementation((note: string) => order.push(`note ${note}`));
    await origins.allow('http://127.0.0.1:11434');
    expect(order).toEqual([
      'allow http://127.0.0.1:11434',
      'note 已允许连接 http://127.0.0.1:11434',
      'reload',
    ]);
    expect(origins.store.getState()).toEqual({ allowed: ['http://127.0.0.1:11434'], changing: false });

    deps.remove.mockRejectedValueOnce(new Error('write: No space left on device'));
    await expect(origins.remove('http://127.0.0.1:11434')).rejects.toThrow('write: No space left on device');
    expect(deps.reload).toHaveBeenCalledTimes(1);
    expect(deps.keepNote).toHaveBeenCalledTimes(1);
    expect(origins.store.getState().changing).toBe(false);
  });
});
