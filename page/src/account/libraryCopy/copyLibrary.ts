import Dexie from 'dexie';
import { DATABASE_BASE_NAME, KestoDatabase } from '../../store';
import { buildBackup, importBackup } from '../backup';

export interface CopiedLibrary {
  conversations: number;
  /** Every record merged: conversations, messages, parked drafts, fixed contents, favourites. */
  records: number;
}

/**
 * Copies one library into another exactly as restoring a backup of it would: by id, in one
 * transaction, nothing deleted. The target keeps its own settings record, so the copy carries
 * none; `from` is only read.
 */
export async function copyLibraryInto(from: KestoDatabase, into: KestoDatabase): Promise<CopiedLibrary> {
  const backup = await buildBackup(from);
  const records = await importBackup(JSON.stringify({ ...backup, settings: null }), into);
  return { conversations: backup.conversations.length, records };
}

/**
 * A handle on the device's library of the signed-out user, or null when this device never had
 * one (opening it would create it). The caller closes the handle.
 */
export async function openAnonymousLibrary(): Promise<KestoDatabase | null> {
  if (!(await Dexie.exists(DATABASE_BASE_NAME))) return null;
  return new KestoDatabase(DATABASE_BASE_NAME);
}

/** How many conversations (archived ones included) the signed-out library holds. */
export async function countAnonymousConversations(): Promise<number> {
  const db = await openAnonymousLibrary();
  if (!db) return 0;
  try {
    return await db.conversations.count();
  } finally {
    db.close({ disableAutoOpen: true });
  }
}
