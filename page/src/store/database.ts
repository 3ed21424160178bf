import Dexie, { type Table } from 'dexie';
import { changeFeedMiddleware } from './changeFeed';
import type {
  Conversation,
  Favorite,
  FixedVersion,
  Message,
  ParkedItem,
  Settings,
  Tombstone,
} from './records';

export const DATABASE_BASE_NAME = 'kesto-corpus';
export const ACTIVE_DB_USER_KEY = 'kesto.activeDbUser';
/** Dexie version numbers are the schema versions. */
export const SCHEMA_VERSION = 4;

const V1 = {
  conversations: 'id, order, pinned, updatedAt',
  messages: 'id, conversationId, order, createdAt',
  parkedItems: 'id, conversationId, order, updatedAt',
  fixedVersions: 'id, order',
  settings: 'id',
};

/** The per-account library database. Versions only ever add tables or indexes. */
export class KestoDatabase extends Dexie {
  conversations!: Table<Conversation, string>;
  messages!: Table<Message, string>;
  parkedItems!: Table<ParkedItem, string>;
  fixedVersions!: Table<FixedVersion, string>;
  favorites!: Table<Favorite, string>;
  settings!: Table<Settings, string>;
  tombstones!: Table<Tombstone, string>;

  constructor(name: string) {
    super(name);
    this.version(1).stores(V1);
    this.version(2)
      .stores({ conversations: 'id, order, pinned, aboveLine, updatedAt' })
      .upgrade((tx) =>
        tx
          .table('conversations')
          .toCollection()
          .modify((c: Partial<Conversation>) => {
            if (c.aboveLine === undefined) c.aboveLine = true;
            if (c.draft === undefined) c.draft = '';
          }),
      );
    this.version(3).stores({ favorites: 'id, order' });
    this.version(4).stores({ tombstones: 'key, collection' });
    this.use(changeFeedMiddleware(name));
  }
}

/** Database name of an account user; no user (null, undefined or empty) is the anonymous library. */
export function databaseNameFor(userId: string | null | undefined): string {
  return userId ? `${DATABASE_BASE_NAME}-u-${userId}` : DATABASE_BASE_NAME;
}

function normalizeUser(userId: string | null | undefined): string | null {
  return userId ? userId : null;
}

function readStoredUser(): string | null {
  try {
    return normalizeUser(globalThis.localStorage?.getItem(ACTIVE_DB_USER_KEY));
  } catch {
    return null;
  }
}

function persistUser(userId: string | null): void {
  try {
    if (userId) globalThis.localStorage?.setItem(ACTIVE_DB_USER_KEY, userId);
    else globalThis.localStorage?.removeItem(ACTIVE_DB_USER_KEY);
  } catch {
    // Storage may be full or blocked; the switch itself still holds for this page.
  }
}

interface Current {
  db: KestoDatabase;
  name: string;
  user: string | null;
}

function initialCurrent(): Current {
  const user = readStoredUser();
  const name = databaseNameFor(user);
  // The handle opens lazily on first use, so the last library shows before the account is checked.
  return { db: new KestoDatabase(name), name, user };
}

let current: Current = initialCurrent();
let latestTicket = 0;
let switchChain: Promise<unknown> = Promise.resolve();

/** Handle on the current database. */
export function currentDatabase(): KestoDatabase {
  return current.db;
}

/** Name of the current database. */
export function currentDatabaseName(): string {
  return current.name;
}

/** User id of the current database, or null for the anonymous library. */
export function activeDatabaseUser(): string | null {
  return current.user;
}

/**
 * Makes the given user's database current. Requests run one at a time in order and only the
 * latest one may take effect. Resolves true when the current database changed, false when not;
 * rejects (leaving the previous database current) when the target cannot be opened.
 */
export function switchDatabase(userId: string | null | undefined): Promise<boolean> {
  const ticket = ++latestTicket;
  const user = normalizeUser(userId);
  const targetName = databaseNameFor(user);
  const run = switchChain.then(async () => {
    if (ticket !== latestTicket || targetName === current.name) return false;
    const db = new KestoDatabase(targetName);
    try {
      await db.open();
    } catch (error) {
      db.close({ disableAutoOpen: true });
      throw error;
    }
    if (ticket !== latestTicket) {
      db.close({ disableAutoOpen: true });
      return false;
    }
    const previous = current.db;
    current = { db, name: targetName, user };
    persistUser(user);
    try {
      // A closed handle never reopens: late writes addressed to it fail instead of landing silently.
      previous.close({ disableAutoOpen: true });
    } catch {
      // Nothing to do; the new database is already current.
    }
    return true;
  });
  switchChain = run.catch(() => undefined);
  return run;
}

/** Test helper: forget the current handle and start again from what localStorage says. */
export function resetCurrentDatabaseForTests(): void {
  try {
    current.db.close({ disableAutoOpen: true });
  } catch {
    // ignore
  }
  latestTicket = 0;
  switchChain = Promise.resolve();
  current = initialCurrent();
}
