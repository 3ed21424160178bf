import { describe, expect, it } from 'vitest';
import type { AiModelCatalog, AiModelInfo } from '../store/records';
import {
  CACHE_NOT_SAVED,
  type CatalogueDeps,
  type CatalogueInputs,
  createCatalogueView,
} from './catalogueView';
import { AiModelListError } from './modelCatalog';

interface Pending<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
  signal: AbortSignal;
  baseUrl: string;
  apiKey: string;
}

/** Deps whose fetches wait until the test settles them; the cache is one catalogue in memory. */
function harness(cached?: AiModelCatalog) {
  const fetches: Pending<AiModelInfo[]>[] = [];
  const stored: AiModelCatalog[] = [];
  let current = 'db1';
  let storeAnswer = true;
  const deps: CatalogueDeps<string> = {
    fetchCatalog: (conn, signal) =>
      new Promise((resolve, reject) => fetches.push({ resolve, reject, signal, ...conn })),
    readCached: async (baseUrl, hash) =>
      cached && cached.baseUrl === baseUrl && cached.credentialHash === hash ? cached : undefined,
    storeCatalog: async (catalog) => {
      stored.push(catalog);
      return storeAnswer;
    },
    hashKey: async (key) => `hash:${key}`,
    isCurrentDatabase: (db) => db === current,
    now: () => 5000,
  };
  const view = createCatalogueView(deps);
  return {
    view,
    fetches,
    stored,
    switchDatabase: (name: string) => {
      current = name;
    },
    failStoring: () => {
      storeAnswer = false;
    },
  };
}

const inputs = (over: Partial<CatalogueInputs<string>> = {}): CatalogueInputs<string> => ({
  database: 'db1',
  epoch: 1,
  baseUrl: 'https://api.example.test/v1/',
  apiKey: 'sk-1',
  keyUsable: true,
  editing: false,
  ...over,
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const ids = (models: AiModelInfo[]) => models.map((m) => m.id);

describe('catalogue view', () => {
  it('shows the cached list while fetching, then the fresh list, stored for the normalised address and key hash', async () => {
    const cached = {
      baseUrl: 'https://api.example.test/v1',
      credentialHash: 'hash:sk-1',
      models: [{ id: 'old' }],
      fetchedAt: 1000,
    };
    const h = harness(cached);
    h.view.update(inputs());
    await settle();
    expect(h.view.shownView()).toMatchObject({ status: 'loading', fetchedAt: 1000 });
    expect(ids(h.view.shownView().models)).toEqual(['old']);
    expect(h.view.canRefresh()).toBe(false);

    h.fetches[0].resolve([{ id: 'new' }]);
    await settle();
    expect(h.view.shownView()).toMatchObject({
      status: 'fresh',
      message: '',
      fetchedAt: 5000,
      models: [{ id: 'new' }],
    });
    expect(h.stored).toEqual([
      {
        baseUrl: 'https://api.example.test/v1',
        credentialHash: 'hash:sk-1',
        models: [{ id: 'new' }],
        fetchedAt: 5000,
      },
    ]);
    expect(h.view.canRefresh()).toBe(true);
  });

  it('a failed fetch keeps the cached list with the error; an unsaved cache still shows the fresh list', async () => {
    const h = harness({
      baseUrl: 'https://api.example.test/v1',
      credentialHash: 'hash:sk-1',
      models: [{ id: 'old' }],
      fetchedAt: 1000,
    });
    h.view.update(inputs());
    await settle();
    h.fetches[0].reject(new AiModelListError('模型目录分页信息无效'));
    await settle();
    expect(h.view.shownView()).toMatchObject({
      status: 'failed',
      message: '模型目录分页信息无效',
      fetchedAt: 1000,
    });
    expect(ids(h.view.shownView().models)).toEqual(['old']);

    h.failStoring();
    h.view.refresh();
    await settle();
    h.fetches[1].reject(new TypeError('boom'));
    await settle();
    expect(h.view.shownView().message).toBe('模型目录刷新失败，请稍后重试');
    h.view.refresh();
    await settle();
    h.fetches[2].resolve([{ id: 'new' }]);
    await settle();
    expect(h.view.shownView()).toMatchObject({
      status: 'fresh',
      message: CACHE_NOT_SAVED,
      models: [{ id: 'new' }],
    });
  });

  it('fetches nothing while editing or without a usable key; keeps its list only within the same scope', async () => {
    const h = harness();
    h.view.update(inputs());
    await settle();
    h.fetches[0].resolve([{ id: 'm' }]);
    await settle();

    h.view.update(inputs({ editing: true }));
    expect(h.view.shownView()).toMatchObject({ status: 'editing', models: [{ id: 'm' }] });
    expect(h.view.canRefresh()).toBe(false);
    h.view.update(inputs({ apiKey: '', keyUsable: false }));
    expect(h.view.shownView()).toMatchObject({ status: 'no-key', models: [], fetchedAt: null });
    expect(h.fetches).toHaveLength(1);
  });

  it('a newer run cancels the older, whose late answer is dropped; so is one for a database no longer current', async () => {
    const h = harness();
    h.view.update(inputs());
    await settle();
    h.view.update(inputs({ apiKey: 'sk-2' }));
    await settle();
    expect(h.fetches[0].signal.aborted).toBe(true);
    h.fetches[0].resolve([{ id: 'stale' }]);
    await settle();
    expect(h.view.shownView().status).toBe('loading');
    expect(h.stored).toEqual([]);

    h.switchDatabase('db2');
    h.fetches[1].resolve([{ id: 'other-db' }]);
    await settle();
    expect(h.view.shownView().status).toBe('loading');
    expect(h.stored).toEqual([]);
  });

  it('the same inputs again start no run; refresh and a changed address do', async () => {
    const h = harness();
    h.view.update(inputs());
    h.view.update(inputs());
    h.view.update(inputs({ baseUrl: 'https://api.example.test/v1' }));
    await settle();
    expect(h.fetches).toHaveLength(1);
    h.view.refresh();
    await settle();
    h.view.update(inputs({ baseUrl: 'https://other.example.test/v1' }));
    await settle();
    expect(h.fetches.map((f) => f.baseUrl)).toEqual([
      'https://api.example.test/v1/',
      'https://api.example.test/v1',
      'https://other.example.test/v1',
    ]);
    h.view.dispose();
    expect(h.fetches[2].signal.aborted).toBe(true);
  });
});
