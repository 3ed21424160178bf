import Dexie from 'dexie';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetKnownAiKeysForTests } from './aiKeyAtRest';
import { aiKeyring } from './aiKeyring';
import { BUILTIN_FAVORITES, BUILTIN_REGULAR_CONTENT } from './builtins';
import { type ChangeBatch, subscribeToChanges } from './changeFeed';
import { setClock } from './clock';
import { KestoDatabase, SCHEMA_VERSION } from './database';
import { libraryLoader, runStartupSteps } from './libraryLoad';
import type { Conversation } from './records';
import { freshCurrentDatabase, makeConversation, makeMessage, makeParked } from './testing';

let db: KestoDatabase;
let batches: ChangeBatch[];
let unsubscribe: () => void;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  setClock(() => 700);
  batches = [];
  unsubscribe = subscribeToChanges((batch) => batches.push(batch));
});

afterEach(async () => {
  vi.restoreAllMocks();
  unsubscribe();
  setClock();
  await aiKeyring().write(db.name, null);
  forgetKnownAiKeysForTests();
});

const firstOpen = (conversations: readonly Conversation[]) =>
  conversations.find((c) => !c.archived)?.id ?? null;

const plan = BUILTIN_FAVORITES[1];
const minimal = BUILTIN_FAVORITES[2];

describe('loading a library at start', () => {
  it('reads a database that is in line without writing, each list in the order it is shown', async () => {
    await runStartupSteps(db);
    await db.conversations.bulkAdd([
      makeConversation('below', { aboveLine: false, order: 1000 }),
      makeConversation('archived', { order: 500, archived: true }),
      makeConversation('shown', { order: 3000 }),
    ]);
    await db.messages.bulkAdd([
      makeMessage('m2', 'shown', { order: 2000 }),
      makeMessage('m1', 'shown', { order: 1000 }),
      makeMessage('elsewhere', 'below'),
    ]);
    await db.parkedItems.bulkAdd([
      makeParked('p1', 'shown', { order: 1000 }),
      makeParked('p2', 'shown', { order: 2000, pinned: true }),
    ]);
    await db.fixedVersions.update('builtin-fixed-regular', { order: 9000 });
    batches = [];

    const loaded = await libraryLoader.load(db, firstOpen);

    expect(batches).toEqual([]);
    expect(loaded.conversations.map((c) => c.id)).toEqual(['archived', 'shown', 'below']);
    expect(loaded.shownId).toBe('shown');
    expect(loaded.messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(loaded.parked.map((p) => p.id)).toEqual(['p2', 'p1']);
    expect(loaded.fixedVersions.map((f) => f.id)).toEqual([
      'builtin-fixed-deploy',
      'builtin-fixed-save-token',
      'builtin-fixed-regular',
    ]);
    expect(loaded.favorites.map((f) => f.id)).toEqual(BUILTIN_FAVORITES.map((f) => f.id));
    expect(loaded.settings).toMatchObject({ id: 'app', seededBuiltins: true, showActionRow: true });
  });

  it('reads no messages when there is nothing to show', async () => {
    await runStartupSteps(db);
    await db.messages.add(makeMessage('m', 'c'));
    const loaded = await libraryLoader.load(db, () => null);
    expect([loaded.shownId, loaded.messages, loaded.parked]).toEqual([null, [], []]);
  });

  // A database that has been in line once and then needs exactly one step again: the quick path
  // must notice every one of them.
  it.each([
    [
      'no settings record',
      () => db.settings.delete('app'),
      async () => expect(await db.settings.get('app')).toMatchObject({ seededBuiltins: true }),
    ],
    [
      'a key stored before keys were bound to an address, which protected storage refuses',
      async () => {
        vi.spyOn(aiKeyring(), 'write').mockRejectedValue(new Error('locked'));
        await db.settings.update('app', { aiApiKey: 'sk-old', aiBaseUrl: 'https://api.example.com/v1/' });
      },
      async () =>
        expect(await db.settings.get('app')).toMatchObject({
          aiApiKey: 'sk-old',
          aiKeyBaseUrl: 'https://api.example.com/v1',
        }),
    ],
    [
      'built-in fixed contents not yet seeded',
      async () => {
        await db.fixedVersions.clear();
        await db.settings.update('app', { seededBuiltins: false });
      },
      async () => expect(await db.fixedVersions.count()).toBe(3),
    ],
    [
      'the regular fixed content under an old id',
      async () => {
        await db.fixedVersions.delete('builtin-fixed-regular');
        await db.fixedVersions.add({
          id: 'old',
          name: '常规',
          content: BUILTIN_REGULAR_CONTENT,
          order: 1,
          updatedAt: 1,
        });
      },
      async () => expect(await db.fixedVersions.get('old')).toBeUndefined(),
    ],
    [
      'built-in favourites not yet seeded',
      async () => {
        await db.favorites.clear();
        await db.settings.update('app', { seededFavorites: false });
      },
      async () => expect(await db.favorites.count()).toBe(6),
    ],
    [
      'the plan favourite under its legacy title',
      () => db.favorites.update(plan.id, { title: '探讨的方案整理成MD' }),
      async () => expect(await db.favorites.get(plan.id)).toMatchObject({ title: '方案整理' }),
    ],
    [
      'a built-in favourite under a random id',
      async () => {
        await db.favorites.delete(minimal.id);
        await db.favorites.add({ ...minimal, id: 'random', order: 3000, updatedAt: 1 });
      },
      async () => expect(await db.favorites.get(minimal.id)).toMatchObject({ order: 3000 }),
    ],
  ])('still brings the database in line when it has %s', async (_case, perturb, check) => {
    await runStartupSteps(db);
    await perturb();
    batches = [];

    const loaded = await libraryLoader.load(db, firstOpen);

    expect(batches.length).toBeGreaterThan(0);
    await check();
    // What is shown is read after the steps wrote.
    expect(loaded.fixedVersions).toEqual(
      (await db.fixedVersions.toArray()).sort((a, b) => a.order - b.order),
    );
    expect(loaded.favorites.map((f) => f.id).sort()).toEqual(
      (await db.favorites.toCollection().primaryKeys()).sort(),
    );
  });
});

describe('a start before the Dexie handle is open', () => {
  const handles: KestoDatabase[] = [];
  const unopened = (name: string) => {
    const handle = new KestoDatabase(name);
    handles.push(handle);
    return handle;
  };
  afterEach(() => {
    for (const handle of handles.splice(0)) handle.close();
  });

  it.each([
    ['the whole list', undefined],
    ['the head of the list, one of it gone', ['gone', 'below', 'shown']],
  ])('reads %s as the open handle does, without opening its own', async (_case, headIds) => {
    await runStartupSteps(db);
    await db.conversations.bulkAdd([
      makeConversation('below', { aboveLine: false, order: 1000 }),
      makeConversation('shown', { order: 3000 }),
      makeConversation('other', { order: 4000 }),
    ]);
    await db.messages.bulkAdd([
      makeMessage('m2', 'shown', { order: 2000 }),
      makeMessage('m1', 'shown', { order: 1000 }),
      makeMessage('elsewhere', 'below'),
    ]);
    await db.parkedItems.bulkAdd([makeParked('p1', 'shown'), makeParked('p2', 'other')]);
    const throughDexie = await libraryLoader.load(db, firstOpen, headIds);

    const handle = unopened(db.name);
    const direct = await libraryLoader.load(handle, firstOpen, headIds);

    expect(direct).toEqual(throughDexie);
    expect(direct.messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(handle.isOpen()).toBe(false);
    // The handle opens on its first use afterwards.
    expect(await handle.conversations.count()).toBe(3);
  });

  it('creates a library that does not exist yet through the handle', async () => {
    const handle = unopened(`${db.name}-new`);
    const loaded = await libraryLoader.load(handle, firstOpen);

    expect(loaded.settings).toMatchObject({ seededBuiltins: true });
    expect(loaded.fixedVersions).toHaveLength(3);
    expect(handle.backendDB().version).toBe(SCHEMA_VERSION * 10);
    expect(await handle.favorites.count()).toBe(6);
  });

  const v1 = { conversations: 'id, order', messages: 'id, conversationId', settings: 'id' };
  const v3 = {
    ...v1,
    conversations: 'id, order, pinned, aboveLine, updatedAt',
    parkedItems: 'id, conversationId, order, updatedAt',
    fixedVersions: 'id, order',
    favorites: 'id, order',
  };
  it.each([
    // The first version's records get the fields later versions added.
    ['from before the list had a focus line', v1, { id: 'c', aboveLine: true, draft: '' }],
    ['with every table the start reads, one version back', v3, { id: 'c' }],
  ])('has a library %s upgraded by the handle before reading it', async (_case, stores, shown) => {
    const name = `${db.name}-old`;
    const old = new Dexie(name);
    old.version(1).stores(stores);
    const { aboveLine: _, draft: __, ...before } = makeConversation('c');
    await old.table('conversations').add(before);
    // Everything else in line, so only the version tells the start that the library is behind.
    await runStartupSteps(db);
    for (const table of ['settings', 'fixedVersions', 'favorites'] as const) {
      if (old.tables.some((t) => t.name === table))
        await old.table(table).bulkAdd(await db.table(table).toArray());
    }
    old.close();

    const handle = unopened(name);
    const loaded = await libraryLoader.load(handle, firstOpen);

    expect(loaded.conversations).toMatchObject([shown]);
    expect(handle.backendDB().version).toBe(SCHEMA_VERSION * 10);
  });
});
