import Dexie from 'dexie';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { conversationRepo } from './conversationRepo';
import {
  ACTIVE_DB_USER_KEY,
  activeDatabaseUser,
  currentDatabase,
  currentDatabaseName,
  databaseNameFor,
  KestoDatabase,
  resetCurrentDatabaseForTests,
  switchDatabase,
} from './database';

const V1 = {
  conversations: 'id, order, pinned, updatedAt',
  messages: 'id, conversationId, order, createdAt',
  parkedItems: 'id, conversationId, order, updatedAt',
  fixedVersions: 'id, order',
  settings: 'id',
};

async function createOldDatabase(
  name: string,
  version: number,
  fill: (db: Dexie) => Promise<unknown>,
): Promise<void> {
  const old = new Dexie(name);
  old.version(1).stores(V1);
  if (version >= 2) old.version(2).stores({ conversations: 'id, order, pinned, aboveLine, updatedAt' });
  if (version >= 3) old.version(3).stores({ favorites: 'id, order' });
  await old.open();
  await fill(old);
  old.close();
}

describe('schema versions and the upgrade step', () => {
  it('upgrades a version-1 database: missing aboveLine and draft filled, new tables added', async () => {
    await createOldDatabase('upgrade-v1', 1, (db) =>
      db.table('conversations').bulkAdd([
        { id: 'a', title: 'old', order: 1000, pinned: false, updatedAt: 5 },
        { id: 'b', title: 'kept', order: 2000, pinned: false, updatedAt: 6, aboveLine: false, draft: 'x' },
      ]),
    );
    const db = new KestoDatabase('upgrade-v1');
    await db.open();
    expect(db.verno).toBe(4);
    expect(db.backendDB().version).toBe(40);
    expect(db.tables.map((t) => t.name).sort()).toEqual([
      'conversations',
      'favorites',
      'fixedVersions',
      'messages',
      'parkedItems',
      'settings',
      'tombstones',
    ]);
    expect(await db.conversations.get('a')).toEqual({
      id: 'a',
      title: 'old',
      order: 1000,
      pinned: false,
      updatedAt: 5,
      aboveLine: true,
      draft: '',
    });
    expect(await db.conversations.get('b')).toMatchObject({ aboveLine: false, draft: 'x', updatedAt: 6 });
    expect(db.tombstones.schema.primKey.name).toBe('key');
    expect(db.tombstones.schema.indexes.map((i) => i.name)).toEqual(['collection']);
    expect(db.conversations.schema.indexes.map((i) => i.name).sort()).toEqual([
      'aboveLine',
      'order',
      'pinned',
      'updatedAt',
    ]);
    db.close();
  });

  it('runs no upgrade step beyond version 2: a version-3 database keeps its records as they are', async () => {
    await createOldDatabase('upgrade-v3', 3, async (db) => {
      await db.table('conversations').add({ id: 'c', title: 't', order: 1000, pinned: false, updatedAt: 1 });
      await db.table('favorites').add({ id: 'f', title: 'fav', content: 'x', order: 1000, updatedAt: 2 });
    });
    const db = new KestoDatabase('upgrade-v3');
    await db.open();
    expect(await db.conversations.get('c')).toEqual({
      id: 'c',
      title: 't',
      order: 1000,
      pinned: false,
      updatedAt: 1,
    });
    expect(await db.favorites.get('f')).toMatchObject({ title: 'fav' });
    expect(await db.tombstones.count()).toBe(0);
    db.close();
  });
});

describe('databaseNameFor', () => {
  it.each([
    [null, 'kesto-corpus'],
    [undefined, 'kesto-corpus'],
    ['', 'kesto-corpus'],
    ['42', 'kesto-corpus-u-42'],
  ])('%j → %s', (user, name) => {
    expect(databaseNameFor(user)).toBe(name);
  });
});

describe('switchDatabase', () => {
  afterEach(async () => {
    localStorage.removeItem(ACTIVE_DB_USER_KEY);
    resetCurrentDatabaseForTests();
  });

  it('starts on the database of the remembered user', () => {
    localStorage.setItem(ACTIVE_DB_USER_KEY, 'remembered');
    resetCurrentDatabaseForTests();
    expect(currentDatabaseName()).toBe('kesto-corpus-u-remembered');
    expect(activeDatabaseUser()).toBe('remembered');
    localStorage.removeItem(ACTIVE_DB_USER_KEY);
    resetCurrentDatabaseForTests();
    expect(currentDatabaseName()).toBe('kesto-corpus');
    expect(activeDatabaseUser()).toBeNull();
  });

  it('treats an unreadable localStorage as no user', () => {
    const original = Storage.prototype.getItem;
    Storage.prototype.getItem = () => {
      throw new Error('blocked');
    };
    try {
      resetCurrentDatabaseForTests();
      expect(currentDatabaseName()).toBe('kesto-corpus');
    } finally {
      Storage.prototype.getItem = original;
    }
  });

  it('switches, persists the user, closes the previous handle, and removes the key for no user', async () => {
    const before = currentDatabase();
    await expect(switchDatabase('u1')).resolves.toBe(true);
    expect(currentDatabaseName()).toBe('kesto-corpus-u-u1');
    expect(activeDatabaseUser()).toBe('u1');
    expect(localStorage.getItem(ACTIVE_DB_USER_KEY)).toBe('u1');
    expect(currentDatabase()).not.toBe(before);

    const u1 = currentDatabase();
    await expect(switchDatabase('')).resolves.toBe(true);
    expect(currentDatabaseName()).toBe('kesto-corpus');
    expect(activeDatabaseUser()).toBeNull();
    expect(localStorage.getItem(ACTIVE_DB_USER_KEY)).toBeNull();
    // A handle closed by a switch is never reopened: work still addressed to it fails.
    await expect(conversationRepo.get('x', u1)).rejects.toThrow();
  });

  it('returns false without reopening when the target is already current', async () => {
    await switchDatabase('same');
    const db = currentDatabase();
    await expect(switchDatabase('same')).resolves.toBe(false);
    expect(currentDatabase()).toBe(db);
    expect(db.isOpen()).toBe(true);
  });

  it('lets only the latest of quick requests take effect', async () => {
    const a = switchDatabase('A');
    const b = switchDatabase('B');
    await expect(a).resolves.toBe(false);
    await expect(b).resolves.toBe(true);
    expect(currentDatabaseName()).toBe('kesto-corpus-u-B');
    expect(localStorage.getItem(ACTIVE_DB_USER_KEY)).toBe('B');
  });

  it('drops and closes a database whose request was overtaken while it opened', async () => {
    const realOpen = Dexie.prototype.open;
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    let opened: Dexie | undefined;
    const spy = vi.spyOn(Dexie.prototype, 'open').mockImplementationOnce(function (this: Dexie) {
      opened = this;
      return gate.then(() => realOpen.call(this)) as never;
    });
    const a = switchDatabase('slowA');
    await vi.waitFor(() => expect(spy).toHaveBeenCalled());
    const b = switchDatabase('slowB');
    release();
    spy.mockRestore();
    expect(await a).toBe(false);
    expect(await b).toBe(true);
    expect(opened?.name).toBe('kesto-corpus-u-slowA');
    expect(opened?.isOpen()).toBe(false);
    expect(currentDatabaseName()).toBe('kesto-corpus-u-slowB');
  });

  it('fails a switch whose database cannot be opened, keeps the previous one, and serves later requests', async () => {
    await switchDatabase('stay');
    const stay = currentDatabase();
    const openFailure = new Error('cannot open');
    const spy = vi.spyOn(Dexie.prototype, 'open').mockImplementationOnce(() => {
      throw openFailure;
    });
    try {
      await expect(switchDatabase('broken')).rejects.toBe(openFailure);
    } finally {
      spy.mockRestore();
    }
    expect(currentDatabase()).toBe(stay);
    expect(stay.isOpen()).toBe(true);
    expect(activeDatabaseUser()).toBe('stay');
    expect(localStorage.getItem(ACTIVE_DB_USER_KEY)).toBe('stay');
    await expect(conversationRepo.list()).resolves.toEqual([]);
  });

  it('serves a request queued behind one that fails while opening', async () => {
    let rejectOpen: (e: Error) => void = () => {};
    const spy = vi
      .spyOn(Dexie.prototype, 'open')
      .mockImplementationOnce(() => new Promise((_, reject) => (rejectOpen = reject)) as never);
    const failing = switchDatabase('broken2');
    await vi.waitFor(() => expect(spy).toHaveBeenCalled());
    const after = switchDatabase('after2');
    rejectOpen(new Error('cannot open'));
    spy.mockRestore();
    await expect(failing).rejects.toThrow('cannot open');
    await expect(after).resolves.toBe(true);
    expect(currentDatabaseName()).toBe('kesto-corpus-u-after2');
  });

  it('ignores a failing localStorage write', async () => {
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new Error('quota');
    };
    try {
      await expect(switchDatabase('noStorage')).resolves.toBe(true);
      expect(activeDatabaseUser()).toBe('noStorage');
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});
