import { proxy, type Remote, wrap } from 'comlink';
import type { Progress } from '../backup/exportJson';
import { inThreadDataJobs } from './inThread';
import type { DataJobs } from './jobs';

type WorkerApi = DataJobs & { ready(): boolean };

/** A worker that has not answered by then (a script that loaded but hangs) is given up. */
export const WORKER_READY_TIMEOUT_MS = 10_000;

/** The data worker as a module worker built beside the page; null where it cannot start. */
function startWorker(): Promise<Remote<WorkerApi> | null> {
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./dataWorker.ts', import.meta.url), {
        type: 'module',
        name: 'kesto-data',
      });
    } catch (error) {
      console.warn('[data] no worker, long jobs run in the page:', error);
      resolve(null);
      return;
    }
    const api = wrap<WorkerApi>(worker);
    let settled = false;
    const giveUp = (why: string, detail?: unknown) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      console.warn(`[data] ${why}, long jobs run in the page:`, detail ?? '');
      worker.terminate();
      resolve(null);
    };
    // A worker that fails to load, or loads and never answers, would leave every job waiting
    // forever: the page's thread takes them instead.
    const timer = setTimeout(() => giveUp('the worker did not answer'), WORKER_READY_TIMEOUT_MS);
    worker.addEventListener('error', (event) => giveUp('the worker failed to start', event.message), {
      once: true,
    });
    api.ready().then(
      () => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        resolve(api);
      },
      (error) => giveUp('the worker failed to start', error),
    );
  });
}

const proxied = (onProgress?: Progress) => (onProgress ? proxy(onProgress) : undefined);

/**
 * The long data jobs in a dedicated worker, started at the first job. Dexie opens the same
 * database there by name, so each job is told the database the page noted. Without a worker
 * (a test runner, or one that failed to start) the same jobs run on the page's thread.
 */
export function createDataWork(): DataJobs {
  const inThread = inThreadDataJobs();
  if (typeof Worker === 'undefined') return inThread;
  let started: Promise<Remote<WorkerApi> | null> | null = null;
  const remote = () => {
    started ??= startWorker();
    return started;
  };
  return {
    async push(job) {
      const api = await remote();
      return api ? api.push(job) : inThread.push(job);
    },
    async pullAndMerge(job, stillCurrent) {
      const api = await remote();
      return api ? api.pullAndMerge(job, proxy(stillCurrent)) : inThread.pullAndMerge(job, stillCurrent);
    },
    async exportJson(database, onProgress) {
      const api = await remote();
      return api ? api.exportJson(database, proxied(onProgress)) : inThread.exportJson(database, onProgress);
    },
    async exportMarkdown(database, onProgress) {
      const api = await remote();
      return api
        ? api.exportMarkdown(database, proxied(onProgress))
        : inThread.exportMarkdown(database, onProgress);
    },
    async importFile(database, file, onProgress) {
      const api = await remote();
      return api
        ? api.importFile(database, file, proxied(onProgress))
        : inThread.importFile(database, file, onProgress);
    },
  };
}
