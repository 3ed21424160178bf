import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import type { Tombstone, TombstoneCollection } from './records';

export const TOMBSTONE_COLLECTIONS: readonly TombstoneCollection[] = [
  'conversations',
  'messages',
  'parked',
  'favorites',
  'fixedContents',
];

/** Table that holds the records of each tombstone collection. */
export const TOMBSTONE_TABLE: Readonly<Record<TombstoneCollection, string>> = {
  conversations: 'conversations',
  messages: 'messages',
  parked: 'parkedItems',
  favorites: 'favorites',
  fixedContents: 'fixedVersions',
};

export function tombstoneKey(collection: TombstoneCollection, id: string): string {
  return `${collection}:${id}`;
}

export function makeTombstone(collection: TombstoneCollection, id: string, at: number = now()): Tombstone {
  return { key: tombstoneKey(collection, id), collection, id, updatedAt: at };
}

/**
 * Records a deletion for sync. An existing marker for the same record is replaced, which also
 * drops its cloudDeleted flag. Joins the caller's transaction when one over tombstones is open.
 */
export async function writeTombstone(
  collection: TombstoneCollection,
  id: string,
  db: KestoDatabase = currentDatabase(),
): Promise<void> {
  await db.tombstones.put(makeTombstone(collection, id));
}
