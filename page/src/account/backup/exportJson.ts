import {
  type Conversation,
  currentDatabase,
  type Favorite,
  type FixedVersion,
  type KestoDatabase,
  type Message,
  now,
  type ParkedItem,
  readAllInPages,
  SETTINGS_ID,
  type Settings,
} from '../../store';
import { BACKUP_SCHEMA, BACKUP_VERSION } from './format';
import { type Progress, progressOver } from './readProgress';
import { settingsWithoutSecrets } from './secrets';

/** The whole library of one database as a backup file holds it, fields in file order. */
export interface Backup {
  schema: typeof BACKUP_SCHEMA;
  version: typeof BACKUP_VERSION;
  exportedAt: number;
  conversations: Conversation[];
  messages: Message[];
  parkedItems: ParkedItem[];
  fixedVersions: FixedVersion[];
  favorites: Favorite[];
  settings: Settings | null;
}

export type { Progress } from './readProgress';

/**
 * Reads every record in one read transaction, so the file is one consistent moment of the
 * library. Each table comes back in key order. Tombstones stay out: they only matter to sync.
 */
export async function buildBackup(
  db: KestoDatabase = currentDatabase(),
  onProgress?: Progress,
): Promise<Backup> {
  const tables = [db.conversations, db.messages, db.parkedItems, db.fixedVersions, db.favorites, db.settings];
  const [conversations, messages, parkedItems, fixedVersions, favorites, settings] = await db.transaction(
    'r',
    tables,
    async () => {
      const tell = await progressOver(
        [db.conversations, db.messages, db.parkedItems, db.fixedVersions, db.favorites],
        onProgress,
      );
      return [
        await readAllInPages(db.conversations, tell),
        await readAllInPages(db.messages, tell),
        await readAllInPages(db.parkedItems, tell),
        await readAllInPages(db.fixedVersions, tell),
        await readAllInPages(db.favorites, tell),
        await db.settings.get(SETTINGS_ID),
      ] as const;
    },
  );
  return {
    schema: BACKUP_SCHEMA,
    version: BACKUP_VERSION,
    exportedAt: now(),
    conversations,
    messages,
    parkedItems,
    fixedVersions,
    favorites,
    settings: settings ? settingsWithoutSecrets(settings) : null,
  };
}

export function serializeBackup(backup: Backup): string {
  return JSON.stringify(backup, null, 2);
}
