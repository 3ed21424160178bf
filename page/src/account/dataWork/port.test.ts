import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { currentDatabaseName, type KestoDatabase } from '../../store';
import { freshCurrentDatabase } from '../../store/testing';
import { createDataWork } from './port';

let db: KestoDatabase;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  await db.favorites.put({ id: 'fav', title: '片段', content: 'x', order: 1000, updatedAt: 1 });
});

afterEach(() => vi.unstubAllGlobals());

/** A worker whose script fails to load. */
function stubFailingWorker() {
  const started: string[] = [];
  class BrokenWorker extends EventTarget {
    constructor(url: URL | string) {
      super();
      started.push(String(url));
      queueMicrotask(() => this.dispatchEvent(new Event('error')));
    }
    postMessage() {}
    terminate() {}
  }
  vi.stubGlobal('Worker', BrokenWorker);
  return started;
}

it('runs the jobs on the page thread once the worker fails to start, and starts it only once', async () => {
  const started = stubFailingWorker();
  const jobs = createDataWork();
  expect(started).toEqual([]);
  const first = await jobs.exportJson(currentDatabaseName());
  const second = await jobs.exportJson(currentDatabaseName());
  expect(started).toHaveLength(1);
  expect(started[0]).toMatch(/\/dataWorker\.ts/);
  for (const { file } of [first, second]) {
    expect(JSON.parse(await file.text()).favorites.map((f: { id: string }) => f.id)).toEqual(['fav']);
  }
});
