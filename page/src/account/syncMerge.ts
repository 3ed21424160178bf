import { normalizeBaseUrl } from '../polish/aiSettings';
import {
  currentDatabase,
  type KestoDatabase,
  makeTombstone,
  type Settings,
  type Tombstone,
  type TombstoneCollection,
  tombstoneKey,
} from '../store';
import { deleteMirrorFile } from './mirror';
import {
  BLOCKING_COLLECTIONS,
  LOCAL_ONLY_SETTINGS_KEYS,
  RECORD_COLLECTIONS,
  SYNC_TABLES,
  type SyncEntry,
  type SyncPayload,
} from './syncCollections';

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
  const tables = [...Object.values(SYNC_TABLES), 'settings', 'tombstones'].map((name) => db.table(name));
  const deletedConversations = await db.transaction('rw', tables, async () => {
    const tombstones = new Map<string, Tombstone>();
    const tombstoneDeletes = new Set<string>();
    const writeTombstone = (tombstone: Tombstone) => {
      tombstones.set(tombstone.key, tombstone);
      tombstoneDeletes.delete(tombstone.key);
    };

    for (const collection of RECORD_COLLECTIONS) {
      const list = payload[collection];
      if (!Array.isArray(list)) continue;
      const entries = list.filter(isEntry);
      if (entries.length === 0) continue;
      const table = db.table(SYNC_TABLES[collection]);
      const ids = entries.map((e) => e.id);
      const keys = ids.map((id) => tombstoneKey(collection, id));
      const [locals, storedTombstones] = await Promise.all([
        table.bulkGet(ids) as Promise<(Record<string, unknown> | undefined)[]>,
        db.tombstones.bulkGet(keys),
      ]);
      for (const t of storedTombstones)
        if (t && !tombstones.has(t.key) && !tombstoneDeletes.has(t.key)) tombstones.set(t.key, t);

      const owned = collection === 'messages' || collection === 'parked';
      if (owned) {
        const conversationKeys = [
          ...new Set(entries.map((e) => e.conversationId).filter((c): c is string => typeof c === 'string')),
        ].map((c) => tombstoneKey('conversations', c));
        const found = await db.tombstones.bulkGet(conversationKeys.filter((k) => !tombstones.has(k)));
        for (const t of found) if (t && !tombstoneDeletes.has(t.key)) tombstones.set(t.key, t);
      }

      const pending: Pending = { puts: new Map(), deletes: new Set() };
      const localOf = new Map<string, Record<string, unknown> | undefined>();
      ids.forEach((id, i) => {
        localOf.set(id, locals[i]);
      });
      const blocking = BLOCKING_COLLECTIONS.has(collection);

      for (const entry of entries) {
        const id = entry.id;
        const key = tombstoneKey(collection, id);
        const r = timeOf(entry.updatedAt);
        const tombstone = tombstoneDeletes.has(key) ? undefined : tombstones.get(key);
        const s = tombstone ? tombstone.updatedAt : -1;
        const local = pending.deletes.has(id) ? undefined : (pending.puts.get(id) ?? localOf.get(id));
        const l = local ? timeOf(local.updatedAt) : -1;
        const isMarker = entry.deleted === true;

        if (blocking && tombstone && !isMarker) continue;

        if (owned && typeof entry.conversationId === 'string') {
          const parent = tombstones.get(tombstoneKey('conversations', entry.conversationId));
          if (parent && !tombstoneDeletes.has(parent.key)) {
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
            tombstoneDeletes.add(key);
          }
        }
      }
      if (pending.deletes.size > 0) await table.bulkDelete([...pending.deletes]);
      if (pending.puts.size > 0) await table.bulkPut([...pending.puts.values()]);
    }

    // Everything still belonging to a deleted conversation goes, with a tombstone of its own.
    const conversationTombstones = new Map<string, Tombstone>();
    for (const t of await db.tombstones.where('collection').equals('conversations').toArray()) {
      if (!tombstoneDeletes.has(t.key) && !tombstones.has(t.key)) conversationTombstones.set(t.id, t);
    }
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
    if (tombstones.size > 0) await db.tombstones.bulkPut([...tombstones.values()]);

    await mergeSettings(payload.settings, db);
    return [...conversationTombstones.keys()];
  });

  if (db === currentDatabase()) for (const id of deletedConversations) deleteMirrorFile(id);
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
