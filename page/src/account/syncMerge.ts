import type { Table } from 'dexie';
import { deleteMirrorFile } from '../host/mirror';
import {
  currentDatabase,
  type KestoDatabase,
  makeTombstone,
  markChangeOrigin,
  normalizeBaseUrl,
  READ_PAGE,
  readAllInPages,
  type Settings,
  type Tombstone,
  type TombstoneCollection,
  tombstoneKey,
} from '../store';
import {
  BLOCKING_COLLECTIONS,
  LOCAL_ONLY_SETTINGS_KEYS,
  RECORD_COLLECTIONS,
  SYNC_TABLES,
  type SyncEntry,
  type SyncPayload,
} from './syncCollections';

export const CLOUD_MERGE_ORIGIN = 'cloudMerge';

/** Keys that would reach an object's prototype instead of becoming a field. */
const PROTOTYPE_KEYS = new Set(['__proto__', 'constructor', 'prototype']);

/** A record time from anywhere: a number of at least 0, else 0. */
function timeOf(value: unknown): number {
  return typeof value === 'number' && value >= 0 ? value : 0;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Only objects with a text id can become records. */
function isEntry(value: unknown): value is SyncEntry {
  return isPlainObject(value) && typeof value.id === 'string' && value.id !== '';
}

/** A deep copy of pulled data without prototype keys (JSON may carry "__proto__" as a plain key). */
function cleanValue(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(cleanValue);
  if (!isPlainObject(value)) return value;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    if (!PROTOTYPE_KEYS.has(key)) out[key] = cleanValue(value[key]);
  }
  return out;
}

function recordFrom(entry: SyncEntry, updatedAt: number): Record<string, unknown> {
  const record = cleanValue(entry) as Record<string, unknown>;
  delete record.deleted;
  record.updatedAt = updatedAt;
  return record;
}

interface Pending {
  puts: Map<string, Record<string, unknown>>;
  deletes: Set<string>;
}

/**
 * Merges a pulled payload into `db` in one transaction: the newer side wins record by record; a
 * local deletion of a conversation, message or parked draft always wins over a live remote copy;
 * messages and parked drafts of a deleted conversation are deleted and get their own tombstones;
 * the settings take the remote fields but keep this machine's own (the AI key, its address binding
 * and catalogue, the sync switch).
 */
export async function mergePulledData(payload: SyncPayload, db: KestoDatabase): Promise<void> {
  const deletedConversations = await mergeIntoDatabase(payload, db);
  if (db === currentDatabase()) removeMirrorFiles(deletedConversations);
}

/** The mirror files of conversations a merge left deleted; only ever those of the current database. */
export function removeMirrorFiles(conversationIds: readonly string[]): void {
  for (const id of conversationIds) deleteMirrorFile(id);
}

/**
 * The merge itself, without touching mirror files (which only the page's thread can reach):
 * answers the ids of the conversations that stand deleted afterwards.
 */
export async function mergeIntoDatabase(payload: SyncPayload, db: KestoDatabase): Promise<string[]> {
  const tables = [...Object.values(SYNC_TABLES), 'settings', 'tombstones'].map((name) => db.table(name));
  return db.transaction('rw', tables, async () => {
    // Bulk writes of the merge: listeners (the conversation mirror) treat them as such.
    markChangeOrigin(CLOUD_MERGE_ORIGIN);
    // Tombstones are few beside the records: read them all at once. Only changed ones are written.
    const tombstones = new Map<string, Tombstone>();
    for (const t of await readAllInPages(db.tombstones)) tombstones.set(t.key, t);
    const changedTombstones = new Set<string>();
    const tombstoneDeletes = new Set<string>();
    const writeTombstone = (tombstone: Tombstone) => {
      tombstones.set(tombstone.key, tombstone);
      changedTombstones.add(tombstone.key);
      tombstoneDeletes.delete(tombstone.key);
    };

    for (const collection of RECORD_COLLECTIONS) {
      const list = payload[collection];
      if (!Array.isArray(list)) continue;
      const entries = list.filter(isEntry);
      if (entries.length === 0) continue;
      const table = db.table(SYNC_TABLES[collection]);
      const ids = entries.map((e) => e.id);
      const localOf = await readLocal(table, ids);
      const owned = collection === 'messages' || collection === 'parked';
      const pending: Pending = { puts: new Map(), deletes: new Set() };
      const blocking = BLOCKING_COLLECTIONS.has(collection);

      for (const entry of entries) {
        const id = entry.id;
        const key = tombstoneKey(collection, id);
        const r = timeOf(entry.updatedAt);
        const tombstone = tombstones.get(key);
        const s = tombstone ? tombstone.updatedAt : -1;
        const local = pending.deletes.has(id) ? undefined : (pending.puts.get(id) ?? localOf.get(id));
        const l = local ? timeOf(local.updatedAt) : -1;
        const isMarker = entry.deleted === true;

        if (blocking && tombstone && !isMarker) continue;

        if (owned && typeof entry.conversationId === 'string') {
          const parent = tombstones.get(tombstoneKey('conversations', entry.conversationId));
          if (parent) {
            pending.puts.delete(id);
            pending.deletes.add(id);
            writeTombstone(makeTombstone(collection, id, Math.max(r, parent.updatedAt, s)));
            continue;
          }
        }

        if (isMarker) {
          if (local && (blocking || r >= Math.max(l, 0))) {
            pending.puts.delete(id);
            pending.deletes.add(id);
          }
          if (r > s) {
            const marker = makeTombstone(collection, id, r);
            if (collection === 'conversations') marker.cloudDeleted = true;
            writeTombstone(marker);
          }
          continue;
        }

        if ((!local || r > l) && r > s) {
          pending.deletes.delete(id);
          pending.puts.set(id, recordFrom(entry, r));
          if (tombstone) {
            tombstones.delete(key);
            changedTombstones.delete(key);
            tombstoneDeletes.add(key);
          }
        }
      }
      if (pending.deletes.size > 0) await table.bulkDelete([...pending.deletes]);
      if (pending.puts.size > 0) await table.bulkPut([...pending.puts.values()]);
    }

    // Everything still belonging to a deleted conversation goes, with a tombstone of its own.
    const conversationTombstones = new Map<string, Tombstone>();
    for (const t of tombstones.values())
      if (t.collection === 'conversations') conversationTombstones.set(t.id, t);
    if (conversationTombstones.size > 0) {
      const ids = [...conversationTombstones.keys()];
      await db.conversations.bulkDelete(ids);
      for (const [collection, table] of [
        ['messages', db.messages],
        ['parked', db.parkedItems],
      ] as const) {
        const items = await table.where('conversationId').anyOf(ids).toArray();
        for (const item of items) {
          const parent = conversationTombstones.get(item.conversationId) as Tombstone;
          writeTombstone(
            makeTombstone(
              collection as TombstoneCollection,
              item.id,
              Math.max(parent.updatedAt, timeOf(item.updatedAt)),
            ),
          );
        }
        if (items.length > 0) await table.bulkDelete(items.map((item) => item.id));
      }
    }

    if (tombstoneDeletes.size > 0) await db.tombstones.bulkDelete([...tombstoneDeletes]);
    if (changedTombstones.size > 0) {
      await db.tombstones.bulkPut([...changedTombstones].map((key) => tombstones.get(key) as Tombstone));
    }

    await mergeSettings(payload.settings, db);
    return [...conversationTombstones.keys()];
  });
}

/** Reading a whole table is far cheaper per record than fetching records one key at a time. */
const WHOLE_TABLE_SHARE = 0.25;

/** The local records with the given ids, fetched by key or, for a large share, by reading the table. */
async function readLocal(table: Table, ids: string[]): Promise<Map<string, Record<string, unknown>>> {
  const local = new Map<string, Record<string, unknown>>();
  const count = await table.count();
  if (count === 0) return local;
  if (ids.length >= count * WHOLE_TABLE_SHARE) {
    const wanted = new Set(ids);
    for (const record of (await readAllInPages(table)) as Record<string, unknown>[]) {
      if (wanted.has(record.id as string)) local.set(record.id as string, record);
    }
  } else {
    for (let start = 0; start < ids.length; start += READ_PAGE) {
      const chunk = ids.slice(start, start + READ_PAGE);
      const found = (await table.bulkGet(chunk)) as (Record<string, unknown> | undefined)[];
      found.forEach((record, i) => {
        if (record) local.set(chunk[i], record);
      });
    }
  }
  return local;
}

async function mergeSettings(list: unknown, db: KestoDatabase): Promise<void> {
  if (!Array.isArray(list) || list.length === 0) return;
  const entry = list.find((e) => isPlainObject(e) && e.id === 'settings') ?? list[0];
  if (!isPlainObject(entry) || entry.deleted === true) return;
  const local = (await db.settings.get('app')) as (Settings & Record<string, unknown>) | undefined;
  if (!local) return;
  const r = timeOf(entry.updatedAt);
  if (r <= timeOf(local.updatedAt)) return;

  const remote = cleanValue(entry) as Record<string, unknown>;
  for (const key of ['id', 'deleted', ...LOCAL_ONLY_SETTINGS_KEYS]) delete remote[key];
  const merged: Record<string, unknown> = {
    ...local,
    ...remote,
    id: 'app',
    updatedAt: r,
    aiApiKey: local.aiApiKey,
    aiKeyVerified: local.aiKeyVerified,
    cloudSyncEnabled: local.cloudSyncEnabled,
    aiKeyBaseUrl: local.aiKeyBaseUrl ?? normalizeBaseUrl(local.aiBaseUrl ?? ''),
  };
  if (local.aiModelCatalog === undefined) delete merged.aiModelCatalog;
  else merged.aiModelCatalog = local.aiModelCatalog;
  const newBase = normalizeBaseUrl(typeof merged.aiBaseUrl === 'string' ? merged.aiBaseUrl : '');
  if (newBase !== merged.aiKeyBaseUrl) {
    // The key was entered for another service: it must not be sent to the new address.
    merged.aiApiKey = '';
    merged.aiKeyVerified = false;
    merged.aiKeyBaseUrl = newBase;
  }
  await db.settings.put(merged as unknown as Settings);
}
