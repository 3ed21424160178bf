import type { KestoDatabase } from './database';

/** The library tables whose changes callers may need to make together. */
export type LibraryTableName = 'conversations' | 'messages' | 'parkedItems';

/**
 * Runs the body in one read-write transaction over the named tables: repository calls inside it
 * join the transaction, and if the body fails nothing it wrote stays. The body may await only
 * database work; anything else would end the transaction early.
 */
export function writeTogether<T>(
  db: KestoDatabase,
  tables: readonly LibraryTableName[],
  body: () => Promise<T>,
): Promise<T> {
  return db.transaction(
    'rw',
    tables.map((name) => db.table(name)),
    body,
  );
}
