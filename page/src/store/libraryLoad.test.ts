import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetKnownAiKeysForTests } from './aiKeyAtRest';
import { aiKeyring } from './aiKeyring';
import { BUILTIN_FAVORITES, BUILTIN_REGULAR_CONTENT } from './builtins';
import { type ChangeBatch, subscribeToChanges } from './changeFeed';
import { setClock } from './clock';
import type { KestoDatabase } from './database';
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
