import type { IndexableType, Table } from 'dexie';

/** Told how many records are done of how many, while a long export or import runs. */
export type Progress = (done: number, total: number) => void;

/**
 * Counts the tables about to be read (inside the caller's transaction), says 0 of that total, and
 * answers the `onPage` callback for their paged reads that moves the count on.
 */
export async function progressOver(
  tables: readonly (Table<unknown, string> | Table<unknown, IndexableType>)[],
  onProgress: Progress | undefined,
): Promise<(count: number) => void> {
  const total = (await Promise.all(tables.map((table) => table.count()))).reduce((a, b) => a + b, 0);
  let done = 0;
  onProgress?.(0, total);
  return (count) => {
    done += count;
    onProgress?.(Math.min(done, total), total);
  };
}
