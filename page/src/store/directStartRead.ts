import { SCHEMA_VERSION } from './database';
import type { Conversation, Favorite, FixedVersion, Message, ParkedItem, Settings } from './records';
import { SETTINGS_ID } from './settings';
import { readStart, type ShownConversationChoice, type StartRead, type StartReadSource } from './startRead';

// A start reads its first screen straight from IndexedDB, on a connection of its own: opening the
// Dexie handle (its schema check and first-use set-up) would cost the first screen as much again
// as the read. The handle opens on its first use after that.

const STORES = ['conversations', 'fixedVersions', 'favorites', 'settings', 'messages', 'parkedItems'];
const BY_CONVERSATION = 'conversationId';
/** The IndexedDB version Dexie gives the schema it declares. */
const STORED_VERSION = SCHEMA_VERSION * 10;

function result<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/** The database as it stands, or null when it does not exist: this never creates or upgrades it. */
function openExisting(name: string): Promise<IDBDatabase | null> {
  return new Promise((resolve) => {
    const request = indexedDB.open(name);
    // Only a database that does not exist yet asks for an upgrade; aborting it leaves none behind.
    request.onupgradeneeded = () => request.transaction?.abort();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
}

/** Whether the database is at exactly the schema this page declares, so its records need no upgrade. */
function storedInLine(db: IDBDatabase): boolean {
  return db.version === STORED_VERSION && STORES.every((name) => db.objectStoreNames.contains(name));
}

function indexesInLine(tx: IDBTransaction): boolean {
  return ['messages', 'parkedItems'].every((name) =>
    tx.objectStore(name).indexNames.contains(BY_CONVERSATION),
  );
}

function transactionSource(tx: IDBTransaction): StartReadSource {
  const store = (name: string) => tx.objectStore(name);
  return {
    lists(headIds) {
      const conversations = headIds
        ? Promise.all(
            headIds.map((id) => result<Conversation | undefined>(store('conversations').get(id))),
          ).then((found) => found.filter((c): c is Conversation => c !== undefined))
        : result<Conversation[]>(store('conversations').getAll());
      return Promise.all([
        conversations,
        result<FixedVersion[]>(store('fixedVersions').getAll()),
        result<Favorite[]>(store('favorites').getAll()),
        result<Settings | undefined>(store('settings').get(SETTINGS_ID)),
      ]);
    },
    itemsOf(conversationId) {
      const only = IDBKeyRange.only(conversationId);
      return Promise.all([
        result<Message[]>(store('messages').index(BY_CONVERSATION).getAll(only)),
        result<ParkedItem[]>(store('parkedItems').index(BY_CONVERSATION).getAll(only)),
      ]);
    },
  };
}

/**
 * A start's read of the database `name` without its Dexie handle. Null when it cannot be made
 * that way (no database yet, one that needs an upgrade, any failure): the caller then reads
 * through Dexie, which also creates or upgrades the database.
 */
export async function readStartDirectly(
  name: string,
  choose: ShownConversationChoice,
  headIds?: readonly string[],
): Promise<StartRead | null> {
  if (typeof indexedDB === 'undefined') return null;
  let db: IDBDatabase | null = null;
  try {
    db = await openExisting(name);
    if (!db || !storedInLine(db)) return null;
    const connection = db;
    // Another page upgrading the database must not wait for this connection.
    connection.onversionchange = () => connection.close();
    const tx = connection.transaction(STORES, 'readonly');
    if (!indexesInLine(tx)) return null;
    return await readStart(transactionSource(tx), choose, headIds);
  } catch {
    return null;
  } finally {
    db?.close();
  }
}
