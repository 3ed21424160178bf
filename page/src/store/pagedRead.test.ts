import { beforeEach, describe, expect, it } from 'vitest';
import type { KestoDatabase } from './database';
import { READ_PAGE, readAllInPages } from './pagedRead';
import { freshCurrentDatabase } from './testing';
import { makeTombstone } from './tombstones';

let db: KestoDatabase;
beforeEach(async () => {
  db = await freshCurrentDatabase();
});

const message = (i: number) => ({
  id: `m${String(i).padStart(6, '0')}`,
  conversationId: 'c',
  content: '',
  starred: false,
  order: i,
  createdAt: 1,
  updatedAt: 1,
});

describe('reading a whole table page by page', () => {
  it.each([0, 1, READ_PAGE, 2 * READ_PAGE + 3])('%i records come back whole, in key order', async (count) => {
    // Written out of key order, so the order of the answer is the table's own.
    const records = Array.from({ length: count }, (_, i) => message(count - 1 - i));
    await db.messages.bulkPut(records);
    const pages: number[] = [];
    const read = await db.transaction('r', db.messages, () =>
      readAllInPages(db.messages, (n) => pages.push(n)),
    );
    expect(read.map((m) => m.id)).toEqual(records.map((m) => m.id).sort());
    expect(pages.reduce((sum, n) => sum + n, 0)).toBe(count);
    expect(pages.every((n) => n <= READ_PAGE)).toBe(true);
  });

  it('pages a table by its own primary key, which need not be called id', async () => {
    const tombstones = Array.from({ length: READ_PAGE + 5 }, (_, i) =>
      makeTombstone('messages', `t${String(i).padStart(6, '0')}`, i),
    );
    await db.tombstones.bulkPut(tombstones);
    const read = await readAllInPages(db.tombstones);
    expect(read.map((t) => t.key)).toEqual(tombstones.map((t) => t.key).sort());
  });
});
