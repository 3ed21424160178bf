import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { currentDatabaseName, type KestoDatabase } from '../../store';
import { freshCurrentDatabase } from '../../store/testing';
import { createDataWork, WORKER_READY_TIMEOUT_MS } from './port';

let db: KestoDatabase;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  await db.favorites.put({ id: 'fav', title: '片段', content: 'x', order: 1000, updatedAt: 1 });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** A worker whose script fails to load, or loads and never answers a message. */
function stubBrokenWorker(how: 'fails' | 'hangs') {
  const started: string[] = [];
  const terminated: string[] = [];
  class BrokenWorker extends EventTarget {
    constructor(url: URL | string) {
      super();
      started.push(String(url));
      if (how === 'fails') queueMicrotask(() => this.dispatchEvent(new Event('error')));
    }
    postMessage() {}
    terminate() {
      terminated.push('terminated');
    }
  }
  vi.stubGlobal('Worker', BrokenWorker);
  return { started, terminated };
}

it.each(['fails', 'hangs'] as const)(
  'runs the jobs on the page thread once the worker %s, and starts it only once',
  async (how) => {
    const { started, terminated } = stubBrokenWorker(how);
    if (how === 'hangs') vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const jobs = createDataWork();
    expect(started).toEqual([]);
    const pending = jobs.exportJson(currentDatabaseName());
    if (how === 'hangs') {
      await vi.advanceTimersByTimeAsync(WORKER_READY_TIMEOUT_MS - 1);
      expect(terminated).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      vi.useRealTimers();
    }
    const first = await pending;
    const second = await jobs.exportJson(currentDatabaseName());
    expect(started).toHaveLength(1);
    expect(terminated).toEqual(['terminated']);
    expect(started[0]).toMatch(/\/dataWorker\.ts/);
    for (const { file } of [first, second]) {
      expect(JSON.parse(await file.text()).favorites.map((f: { id: string }) => f.id)).toEqual(['fav']);
    }
  },
);
