import { createStore, type StoreApi } from 'zustand/vanilla';
import { normalizeBaseUrl } from '../store';
import type { AiModelCatalog, AiModelInfo } from '../store/records';
import { AiModelListError } from './modelCatalog';

export type CatalogueStatus = 'loading' | 'no-key' | 'editing' | 'fresh' | 'failed';

/** Which database epoch, address and key a list belongs to. */
export interface CatalogueScope {
  epoch: number;
  baseUrl: string;
  apiKey: string;
}

export interface CatalogueViewState {
  scope: CatalogueScope;
  models: AiModelInfo[];
  fetchedAt: number | null;
  status: CatalogueStatus;
  message: string;
}

/** What the AI service section feeds in whenever it renders. */
export interface CatalogueInputs<Db> {
  database: Db;
  epoch: number;
  /** Saved `aiBaseUrl` and `aiApiKey`, as stored. */
  baseUrl: string;
  apiKey: string;
  keyUsable: boolean;
  /** The base URL or key input differs from the saved value, or such a save is under way. */
  editing: boolean;
}

export interface CatalogueDeps<Db> {
  fetchCatalog(connection: { baseUrl: string; apiKey: string }, signal: AbortSignal): Promise<AiModelInfo[]>;
  readCached(baseUrl: string, credentialHash: string, database: Db): Promise<AiModelCatalog | undefined>;
  storeCatalog(catalog: AiModelCatalog, apiKey: string, database: Db): Promise<boolean>;
  hashKey(apiKey: string): Promise<string>;
  isCurrentDatabase(database: Db): boolean;
  now(): number;
}

export const CACHE_NOT_SAVED = '本机缓存未保存，下次进入会重新获取';
const REFRESH_FAILED = '模型目录刷新失败，请稍后重试';

export interface CatalogueView<Db> {
  /** The stored view; read it through `shownView` for what the section shows. */
  readonly store: StoreApi<CatalogueViewState>;
  /** Feeds the latest inputs; starts a run when one of the run's reasons changed. */
  update(inputs: CatalogueInputs<Db>): void;
  refresh(): void;
  canRefresh(): boolean;
  /** What the section shows for the current inputs. */
  shownView(): CatalogueViewState;
  /** The section closed: cancels the running fetch. */
  dispose(): void;
}

function sameScope(a: CatalogueScope, b: CatalogueScope): boolean {
  return a.epoch === b.epoch && a.baseUrl === b.baseUrl && a.apiKey === b.apiKey;
}

function scopeOf(inputs: CatalogueInputs<unknown>): CatalogueScope {
  return { epoch: inputs.epoch, baseUrl: normalizeBaseUrl(inputs.baseUrl), apiKey: inputs.apiKey };
}

function runKey(inputs: CatalogueInputs<unknown>, refreshCount: number): string {
  const scope = scopeOf(inputs);
  return JSON.stringify([
    scope.epoch,
    scope.baseUrl,
    scope.apiKey,
    inputs.editing,
    inputs.keyUsable,
    refreshCount,
  ]);
}

/**
 * The model list behind the model field: the cached catalogue of the current address and key at
 * once, then a fresh fetch, stored when the settings still match. One run at a time; a newer run
 * cancels the older, and a run whose scope moved on stops without touching the view.
 */
export function createCatalogueView<Db>(deps: CatalogueDeps<Db>): CatalogueView<Db> {
  let inputs: CatalogueInputs<Db> | null = null;
  let refreshCount = 0;
  let startedFor = '';
  let running: AbortController | null = null;
  let disposed = false;

  const store = createStore<CatalogueViewState>(() => ({
    scope: { epoch: -1, baseUrl: '', apiKey: '' },
    models: [],
    fetchedAt: null,
    status: 'no-key',
    message: '',
  }));

  /** Keeps the list when it belongs to this scope, else starts it empty. */
  function carry(scope: CatalogueScope, status: CatalogueStatus, message = '') {
    const prev = store.getState();
    const keep = sameScope(prev.scope, scope);
    store.setState({
      scope,
      status,
      message,
      models: keep ? prev.models : [],
      fetchedAt: keep ? prev.fetchedAt : null,
    });
  }

  function start() {
    if (disposed || !inputs) return;
    const key = runKey(inputs, refreshCount);
    if (key === startedFor) return;
    startedFor = key;
    running?.abort();
    running = null;

    const run = inputs;
    const scope = scopeOf(run);
    if (run.editing || !run.keyUsable) {
      carry(scope, run.editing ? 'editing' : 'no-key');
      return;
    }
    const controller = new AbortController();
    running = controller;
    carry(scope, 'loading');
    void fetchRun(run, scope, controller);
  }

  async function fetchRun(run: CatalogueInputs<Db>, scope: CatalogueScope, controller: AbortController) {
    const stillCurrent = () => {
      if (disposed || controller.signal.aborted || !inputs) return false;
      if (!deps.isCurrentDatabase(run.database) || inputs.epoch !== run.epoch) return false;
      return normalizeBaseUrl(inputs.baseUrl) === scope.baseUrl && inputs.apiKey === scope.apiKey;
    };
    try {
      const hash = await deps.hashKey(run.apiKey);
      if (!stillCurrent()) return;
      try {
        const cached = await deps.readCached(scope.baseUrl, hash, run.database);
        if (!stillCurrent()) return;
        if (cached) store.setState({ scope, models: cached.models, fetchedAt: cached.fetchedAt });
      } catch {
        if (!stillCurrent()) return;
      }
      const models = await deps.fetchCatalog({ baseUrl: run.baseUrl, apiKey: run.apiKey }, controller.signal);
      if (!stillCurrent()) return;
      const fetchedAt = deps.now();
      let stored = false;
      try {
        stored = await deps.storeCatalog(
          { baseUrl: scope.baseUrl, credentialHash: hash, models, fetchedAt },
          run.apiKey,
          run.database,
        );
      } catch {
        stored = false;
      }
      if (!stillCurrent()) return;
      store.setState({ scope, models, fetchedAt, status: 'fresh', message: stored ? '' : CACHE_NOT_SAVED });
    } catch (error) {
      if (!stillCurrent()) return;
      carry(scope, 'failed', error instanceof AiModelListError ? error.message : REFRESH_FAILED);
    } finally {
      if (running === controller) running = null;
    }
  }

  return {
    store,
    update(next) {
      inputs = next;
      start();
    },
    refresh() {
      refreshCount += 1;
      start();
    },
    canRefresh() {
      return !!inputs && inputs.keyUsable && !inputs.editing && this.shownView().status !== 'loading';
    },
    shownView() {
      const view = store.getState();
      if (!inputs) return view;
      const scope = scopeOf(inputs);
      if (sameScope(view.scope, scope)) return view;
      const status: CatalogueStatus = inputs.editing ? 'editing' : inputs.keyUsable ? 'loading' : 'no-key';
      return { scope, models: [], fetchedAt: null, status, message: '' };
    },
    dispose() {
      disposed = true;
      running?.abort();
      running = null;
    },
  };
}
