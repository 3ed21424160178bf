import { type KestoDatabase, markChangeOrigin, now, type Settings } from '../store';
import {
  LOCAL_ONLY_SETTINGS_KEYS,
  RECORD_COLLECTIONS,
  SYNC_TABLES,
  type SyncPayload,
} from './syncCollections';

/** Change origin of the time stamps a push writes to records that had none. */
export const SYNC_STAMP_ORIGIN = 'syncStamp';

/**
 * The whole database as one sync payload: every record, the settings without the machine-local
 * keys (the AI key, its address binding and model catalogue, the sync switch), and a deletion
 * marker per tombstone. Records that never got a change time (old imports) get the present time,
 * written to the database in the same transaction, so the next push carries the same time.
 */
export async function buildSyncPayload(db: KestoDatabase): Promise<SyncPayload> {
  const at = now();
  const tables = [...Object.values(SYNC_TABLES), 'settings', 'tombstones'].map((name) => db.table(name));
  return db.transaction('rw', tables, async () => {
    markChangeOrigin(SYNC_STAMP_ORIGIN);
    const payload: SyncPayload = {};
    for (const collection of RECORD_COLLECTIONS) {
      const table = db.table(SYNC_TABLES[collection]);
      const records = (await table.toArray()) as Record<string, unknown>[];
      const stamped: Record<string, unknown>[] = [];
      for (let i = 0; i < records.length; i += 1) {
        if (typeof records[i].updatedAt !== 'number') {
          records[i] = { ...records[i], updatedAt: at };
          stamped.push(records[i]);
        }
      }
      if (stamped.length > 0) await table.bulkPut(stamped);
      payload[collection] = records;
    }

    const settings = (await db.settings.get('app')) as (Settings & Record<string, unknown>) | undefined;
    if (settings) {
      let updatedAt = settings.updatedAt;
      if (typeof updatedAt !== 'number') {
        updatedAt = at;
        await db.settings.update('app', { updatedAt });
      }
      const copy: Record<string, unknown> = { ...settings };
      for (const key of [...LOCAL_ONLY_SETTINGS_KEYS, 'id', 'updatedAt']) delete copy[key];
      payload.settings = [{ ...copy, id: 'settings', updatedAt }];
    }

    for (const tombstone of await db.tombstones.toArray()) {
      const list = payload[tombstone.collection] ?? [];
      list.push({ id: tombstone.id, updatedAt: tombstone.updatedAt, deleted: true });
      payload[tombstone.collection] = list;
    }
    return payload;
  });
}
