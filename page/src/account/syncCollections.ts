import type { TombstoneCollection } from '../store';

/** Payload keys of the record collections and the tables that hold them. */
export const SYNC_TABLES = {
  conversations: 'conversations',
  messages: 'messages',
  parked: 'parkedItems',
  favorites: 'favorites',
  fixedContents: 'fixedVersions',
} as const satisfies Record<TombstoneCollection, string>;

export const RECORD_COLLECTIONS = Object.keys(SYNC_TABLES) as TombstoneCollection[];

/** A deletion in these collections always wins over a live copy from elsewhere. */
export const BLOCKING_COLLECTIONS: ReadonlySet<TombstoneCollection> = new Set([
  'conversations',
  'messages',
  'parked',
]);

/** Settings that belong to this machine: never sent, never taken from a pull. */
export const LOCAL_ONLY_SETTINGS_KEYS = [
  'aiApiKey',
  'aiKeyVerified',
  'aiKeyBaseUrl',
  'aiModelCatalog',
  'cloudSyncEnabled',
] as const;

export interface DeletionMarker {
  id: string;
  updatedAt: number;
  deleted: true;
}

export type SyncEntry = Record<string, unknown> & { id: string };

/** One array per collection; an absent key means nothing for that collection. */
export type SyncPayload = Partial<Record<TombstoneCollection | 'settings', unknown[]>>;
