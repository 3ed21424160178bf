import {
  type Conversation,
  currentDatabase,
  type Favorite,
  type FixedVersion,
  type KestoDatabase,
  type Message,
  now,
  type ParkedItem,
  SETTINGS_ID,
  type Settings,
} from '../../store';
import { BACKUP_SCHEMA, BACKUP_VERSION } from './format';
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

/**
 * Reads every record in one read transaction, so the file is one consistent moment of the
 * library. Each table comes back in key order. Tombstones stay out: they only matter to sync.
 */
export async function buildBackup(db: KestoDatabase = currentDatabase()): Promise<Backup> {
  const tables = [db.conversations, db.messages, db.parkedItems, db.fixedVersions, db.favorites, db.settings];
  const [conversations, messages, parkedItems, fixedVersions, favorites, settings] = await db.transaction(
    'r',
    tables,
    () =>
      Promise.all([
        db.conversations.toArray(),
        db.messages.toArray(),
        db.parkedItems.toArray(),
        db.fixedVersions.toArray(),
        db.favorites.toArray(),
        db.settings.get(SETTINGS_ID),
      ]),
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
