import { currentDatabase, type KestoDatabase, markChangeOrigin, SETTINGS_ID } from '../../store';
import type { Progress } from './exportJson';
import {
  BACKUP_TABLES,
  type BackupTable,
  IMPORT_NOT_JSON,
  IMPORT_WRONG_FORMAT,
  isBackupFile,
} from './format';
import { settingsWithoutSecrets } from './secrets';
import { checkedRecord, checkedSettings, MAX_NESTING, nestingWithin } from './shape';
import { rowsThatChange } from './unchanged';

/** Records written per request inside the import's one transaction. */
const WRITE_CHUNK = 10_000;

/** The change origin of an import's transaction, for those who listen to the store. */
export const BACKUP_IMPORT_ORIGIN = 'backupImport';

/** A refused import; the message is the text the user sees. */
export class BackupImportError extends Error {
  override name = 'BackupImportError';
}

export interface ParsedBackup {
  records: Record<BackupTable, Record<string, unknown>[]>;
  /** Already without the AI key and what is bound to it. */
  settings: Record<string, unknown> | null;
  count: number;
}

/**
 * Reads a backup file's text into records ready to store, or throws a BackupImportError. Every
 * check happens here, before the database is touched, so a refused file writes nothing.
 */
export function parseBackup(text: string): ParsedBackup {
  if (!nestingWithin(text, MAX_NESTING)) throw new BackupImportError(IMPORT_WRONG_FORMAT);
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    throw new BackupImportError(IMPORT_NOT_JSON);
  }
  if (!isBackupFile(file)) throw new BackupImportError(IMPORT_WRONG_FORMAT);
  const fields = file as Record<string, unknown>;

  const records = {} as ParsedBackup['records'];
  let count = 0;
  for (const table of BACKUP_TABLES) {
    const list = fields[table] ?? [];
    if (!Array.isArray(list)) throw new BackupImportError(IMPORT_WRONG_FORMAT);
    const rows = new Array<Record<string, unknown>>(list.length);
    for (let i = 0; i < list.length; i++) {
      const row = checkedRecord(table, list[i]);
      if (!row) throw new BackupImportError(IMPORT_WRONG_FORMAT);
      rows[i] = row;
    }
    records[table] = rows;
    count += rows.length;
  }

  let settings: Record<string, unknown> | null = null;
  if (fields.settings !== undefined && fields.settings !== null) {
    const checked = checkedSettings(fields.settings);
    if (!checked) throw new BackupImportError(IMPORT_WRONG_FORMAT);
    settings = settingsWithoutSecrets(checked);
  }
  return { records, settings, count };
}

/**
 * Merges a backup into the database by id, in one transaction: records of the file replace
 * stored ones with the same id, nothing is deleted, and the local settings record, with its AI
 * key, is never touched; the file's settings only fill a database that has none. Answers the
 * number of records merged.
 */
export async function importBackup(
  text: string,
  db: KestoDatabase = currentDatabase(),
  onProgress?: Progress,
): Promise<number> {
  const parsed = parseBackup(text);
  const total = parsed.count;
  const tables = BACKUP_TABLES.map((name) => db.table(name));
  onProgress?.(0, total);
  await db.transaction('rw', [...tables, db.settings], async () => {
    // A bulk write: imported conversations get no mirror files until they next change.
    markChangeOrigin(BACKUP_IMPORT_ORIGIN);
    let before = 0;
    for (const table of tables) {
      const fileRows = parsed.records[table.name as BackupTable];
      const rows = await rowsThatChange(table, fileRows);
      // Still one transaction: the chunks only let the progress move while a large table is written.
      for (let start = 0; start < rows.length; start += WRITE_CHUNK) {
        const end = Math.min(start + WRITE_CHUNK, rows.length);
        await table.bulkPut(rows.slice(start, end));
        onProgress?.(before + Math.round((fileRows.length * end) / rows.length), total);
      }
      before += fileRows.length;
      onProgress?.(before, total);
    }
    if (parsed.settings && !(await db.settings.get(SETTINGS_ID))) {
      await db.settings.put(parsed.settings as never);
    }
  });
  return parsed.count;
}
