import type { Table } from 'dexie';
import { type KestoDatabase, markChangeOrigin, now, readAllInPages, type Settings } from '../store';
import {
  LOCAL_ONLY_SETTINGS_KEYS,
  RECORD_COLLECTIONS,
  SYNC_TABLES,
  type SyncPayload,
} from './syncCollections';

type Row = Record<string, unknown>;

/** Change origin of the time stamps a push writes to records that had none. */
export const SYNC_STAMP_ORIGIN = 'syncStamp';

/**
 * The whole database as one sync payload: every record, the settings without the machine-local
 * keys (the AI key, its address binding and model catalogue, the sync switch), and a deletion
 * marker per tombstone. Records that never got a change time (old imports) get the present time,
 * written to the database in one transaction, so the next push carries the same time.
 *
 * Reading runs in a read-only transaction: on a large library it takes a while, and the user's
 * own writes (draft saves) must not queue behind it.
 */
export async function buildSyncPayload(db: KestoDatabase): Promise<SyncPayload> {
  const at = now();
  const recordTables = RECORD_COLLECTIONS.map((collection) => db.table(SYNC_TABLES[collection]));
  const { payload, settings, unstamped } = await db.transaction(
    'r',
    [...recordTables, db.settings, db.tombstones],
    async () => {
      const payload: SyncPayload = {};
      const unstamped: [Table, string[]][] = [];
      for (const collection of RECORD_COLLECTIONS) {
        const table = db.table(SYNC_TABLES[collection]);
        const records = (await readAllInPages(table)) as Row[];
        const missing: string[] = [];
        for (let i = 0; i < records.length; i += 1) {
          if (typeof records[i].updatedAt !== 'number') {
            records[i] = { ...records[i], updatedAt: at };
            missing.push(records[i].id as string);
          }
        }
        if (missing.length > 0) unstamped.push([table, missing]);
        payload[collection] = records;
      }
      for (const tombstone of await readAllInPages(db.tombstones)) {
        const list = payload[tombstone.collection] ?? [];
        list.push({ id: tombstone.id, updatedAt: tombstone.updatedAt, deleted: true });
        payload[tombstone.collection] = list;
      }
      const settings = (await db.settings.get('app')) as (Settings & Row) | undefined;
      return { payload, settings, unstamped };
    },
  );

  let settingsTime = settings?.updatedAt;
  const stampSettings = settings !== undefined && typeof settingsTime !== 'number';
  if (stampSettings) settingsTime = at;
  if (unstamped.length > 0 || stampSettings) {
    await db.transaction('rw', [...recordTables, db.settings], async () => {
      markChangeOrigin(SYNC_STAMP_ORIGIN);
      for (const [table, ids] of unstamped) {
        const current = (await table.bulkGet(ids)) as (Row | undefined)[];
        // Only records still without a time: one changed meanwhile already carries its own.
        const stamped = current.filter((r): r is Row => r !== undefined && typeof r.updatedAt !== 'number');
        await table.bulkPut(stamped.map((r) => ({ ...r, updatedAt: at })));
      }
      if (stampSettings) {
        await db.settings
          .where('id')
          .equals('app')
          .filter((s) => typeof s.updatedAt !== 'number')
          .modify({ updatedAt: at });
      }
    });
  }

  if (settings) {
    const copy: Row = { ...settings };
    for (const key of [...LOCAL_ONLY_SETTINGS_KEYS, 'id', 'updatedAt']) delete copy[key];
    payload.settings = [{ ...copy, id: 'settings', updatedAt: settingsTime }];
  }
  return payload;
}
