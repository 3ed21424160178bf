import type { IndexableType, Table } from 'dexie';

/**
 * Records per read. A whole large table in one answer is one huge hand-over between threads: in
 * WebKit a worker's IndexedDB answers pass through the page's thread, which it would hold for
 * hundreds of milliseconds. Pages of this size keep each hand-over short and cost next to nothing.
 */
export const READ_PAGE = 10_000;

/**
 * Every record of a table in key order, read page by page inside the caller's transaction (so
 * still one consistent moment of the table). `onPage` is told each page's size.
 */
export async function readAllInPages<T>(
  table: Table<T, string> | Table<T, IndexableType>,
  onPage?: (count: number) => void,
): Promise<T[]> {
  const keyPath = table.schema.primKey.keyPath as string;
  const all: T[] = [];
  let page = await table.orderBy(':id').limit(READ_PAGE).toArray();
  while (page.length > 0) {
    for (const record of page) all.push(record);
    onPage?.(page.length);
    if (page.length < READ_PAGE) break;
    const last = (page[page.length - 1] as Record<string, IndexableType>)[keyPath];
    page = await table.where(':id').above(last).limit(READ_PAGE).toArray();
  }
  return all;
}
