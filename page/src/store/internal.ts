import type { Table } from 'dexie';
import { now } from './clock';
import type { KestoDatabase } from './database';
import { nextOrder, ORDER_STEP } from './order';

/** Drops an `id` member so a patch can never move a record to another key. */
export function withoutId<T extends object>(patch: T): T {
  const { id: _ignored, ...rest } = patch as T & { id?: unknown };
  return rest as T;
}

/**
 * In one read-write transaction gives the record at index i the order (i+1)·1000 and all of them
 * the same new updatedAt. Unknown ids are skipped.
 */
export async function renumberWithStamp<T extends { order: number; updatedAt: number }>(
  db: KestoDatabase,
  table: Table<T, string>,
  ids: readonly string[],
): Promise<void> {
  await db.transaction('rw', table, async () => {
    const at = now();
    for (const [i, id] of ids.entries()) {
      // biome-ignore lint/suspicious/noExplicitAny: Dexie's UpdateSpec is not expressible for a generic T.
      await table.update(id, { order: (i + 1) * ORDER_STEP, updatedAt: at } as any);
    }
  });
}

/** nextOrder over a whole table, read through its order index instead of loading every record. */
export async function nextOrderOf(table: Table<{ order: number }, string>): Promise<number> {
  const last = await table.orderBy('order').last();
  return nextOrder(last ? [last] : []);
}
