import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { BUILTIN_FAVORITES, BUILTIN_FIXED_CONTENTS, BUILTIN_REGULAR_CONTENT } from './builtins';
import { setClock } from './clock';
import type { KestoDatabase } from './database';
import { favoriteRepo } from './favoriteRepo';
import { fixedVersionRepo } from './fixedVersionRepo';
import { settingsRepo } from './settingsRepo';
import { freshCurrentDatabase } from './testing';

let db: KestoDatabase;
let clock = 0;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  clock = 500;
  setClock(() => clock);
});

afterEach(() => setClock());

/** The start-up steps in the order start-up runs them. */
async function startUp(): Promise<void> {
  await settingsRepo.get();
  await fixedVersionRepo.ensureBuiltinRegular();
  await fixedVersionRepo.migrateBuiltinRegularId();
  await favoriteRepo.ensureBuiltinFavorites();
  await favoriteRepo.migrateBuiltinFavoriteTitles();
  await favoriteRepo.migrateBuiltinFavoriteIds();
}

const plan = BUILTIN_FAVORITES[1];

describe('built-in content', () => {
  it('has the rows in order, each long text written out', () => {
    expect(BUILTIN_FIXED_CONTENTS.map((f) => [f.id, f.name])).toEqual([
      ['builtin-fixed-regular', '常规'],
      ['builtin-fixed-deploy', '直接上线'],
      ['builtin-fixed-save-token', '节省Token'],
    ]);
    expect(BUILTIN_FAVORITES.map((f) => [f.id, f.title])).toEqual([
      ['builtin-fav-regular', '无人值守'],
      ['builtin-fav-plan', '方案整理'],
      ['builtin-fav-minimal', '极简回复'],
      ['builtin-fav-progress', '事项推进'],
      ['builtin-fav-feature', '功能探讨'],
      ['builtin-fav-handoff', '项目交接'],
    ]);
    expect(BUILTIN_FIXED_CONTENTS[2].content.split('\n\n')).toHaveLength(4);
    expect(plan.content).toContain('内容要求：');
    expect(plan.content).toContain('输出要求：');
    expect(BUILTIN_FAVORITES[3].content.split('\n\n')).toHaveLength(3);
    const handoff = BUILTIN_FAVORITES[5].content;
    for (const section of [
      '任务目标',
      '约束与决策',
      '当前状态',
      '工作进度',
      '关键资料',
      '验证记录',
      '后续执行',
    ]) {
      expect(handoff).toContain(section);
    }
    expect(handoff).toContain('HANDOFF.md');
    expect(handoff).toContain('待核实');
  });
});

describe('start-up steps', () => {
  it('seed a fresh database once', async () => {
    await startUp();
    expect((await fixedVersionRepo.list()).map((f) => [f.id, f.order, f.updatedAt])).toEqual([
      ['builtin-fixed-regular', 1000, 500],
      ['builtin-fixed-deploy', 2000, 500],
      ['builtin-fixed-save-token', 3000, 500],
    ]);
    expect((await favoriteRepo.list()).map((f) => [f.id, f.order])).toEqual(
      BUILTIN_FAVORITES.map((f, i) => [f.id, (i + 1) * 1000]),
    );
    const settings = await db.settings.get('app');
    expect(settings).toMatchObject({ seededBuiltins: true, seededFavorites: true });
    expect(settings).not.toHaveProperty('updatedAt');
    await startUp();
    expect(await db.fixedVersions.count()).toBe(3);
    expect(await db.favorites.count()).toBe(6);
  });

  it('turn a legacy "长任务" into the regular built-in and repoint its users', async () => {
    await settingsRepo.get();
    await db.fixedVersions.add({
      id: 'old',
      name: '长任务',
      content: 'legacy text',
      order: 1000,
      updatedAt: 1,
    });
    await db.conversations.add({
      id: 'c',
      title: 'c',
      color: '',
      tags: [],
      pinned: false,
      aboveLine: true,
      draft: '',
      order: 1000,
      selectedFixedVersionId: 'old',
      createdAt: 1,
      updatedAt: 1,
    });
    await db.settings.update('app', { lastUsedFixedVersionId: 'old' });
    clock = 900;
    await startUp();
    expect((await fixedVersionRepo.list()).map((f) => [f.id, f.name, f.order])).toEqual([
      ['builtin-fixed-regular', '常规', 1000],
      ['builtin-fixed-deploy', '直接上线', 2000],
      ['builtin-fixed-save-token', '节省Token', 3000],
    ]);
    expect(await db.fixedVersions.get('builtin-fixed-regular')).toMatchObject({
      content: BUILTIN_REGULAR_CONTENT,
      updatedAt: 900,
    });
    expect(await db.conversations.get('c')).toMatchObject({
      selectedFixedVersionId: 'builtin-fixed-regular',
      updatedAt: 900,
    });
    expect(await db.settings.get('app')).toMatchObject({
      lastUsedFixedVersionId: 'builtin-fixed-regular',
      updatedAt: 900,
    });
    expect(await db.tombstones.count()).toBe(0);
  });

  it('keep a user fixed content that shares a built-in name', async () => {
    await settingsRepo.get();
    await db.fixedVersions.add({
      id: 'mine',
      name: '直接上线',
      content: 'my own',
      order: 4000,
      updatedAt: 1,
    });
    await startUp();
    expect((await fixedVersionRepo.list()).map((f) => [f.id, f.content.slice(0, 6), f.order])).toEqual([
      ['mine', 'my own', 4000],
      ['builtin-fixed-regular', BUILTIN_REGULAR_CONTENT.slice(0, 6), 5000],
      ['builtin-fixed-save-token', BUILTIN_FIXED_CONTENTS[2].content.slice(0, 6), 6000],
    ]);
  });

  it('do not bring back deleted or renamed built-ins', async () => {
    await startUp();
    await favoriteRepo.remove('builtin-fav-minimal');
    await fixedVersionRepo.remove('builtin-fixed-deploy');
    await fixedVersionRepo.update('builtin-fixed-save-token', { name: '省钱' });
    await startUp();
    expect(await db.favorites.get('builtin-fav-minimal')).toBeUndefined();
    expect(await db.fixedVersions.get('builtin-fixed-deploy')).toBeUndefined();
    expect((await fixedVersionRepo.list()).map((f) => f.name)).toEqual(['常规', '省钱']);
  });

  it('leave a user "常规" with other content under its own id', async () => {
    await settingsRepo.get();
    await db.settings.update('app', { seededBuiltins: true });
    await db.fixedVersions.add({ id: 'u', name: '常规', content: 'different', order: 1000, updatedAt: 1 });
    await fixedVersionRepo.migrateBuiltinRegularId();
    expect(await db.fixedVersions.toCollection().primaryKeys()).toEqual(['u']);
  });

  it('rename the legacy plan title only when its text is the built-in one and no "方案整理" exists', async () => {
    await settingsRepo.get();
    await db.settings.update('app', { seededFavorites: true });
    await db.favorites.bulkAdd([
      { id: 'a', title: '探讨的方案整理成MD', content: 'edited', order: 1000, updatedAt: 1 },
      { id: 'b', title: '探讨的方案整理成MD', content: plan.content, order: 2000, updatedAt: 1 },
    ]);
    clock = 800;
    await favoriteRepo.migrateBuiltinFavoriteTitles();
    expect(await db.favorites.get('a')).toMatchObject({ title: '探讨的方案整理成MD', updatedAt: 1 });
    expect(await db.favorites.get('b')).toMatchObject({ title: '方案整理', updatedAt: 800 });
    // With "方案整理" now present a second legacy copy stays as it is.
    await db.favorites.add({
      id: 'c',
      title: '探讨的方案整理成MD',
      content: plan.content,
      order: 3000,
      updatedAt: 1,
    });
    await favoriteRepo.migrateBuiltinFavoriteTitles();
    expect(await db.favorites.get('c')).toMatchObject({ title: '探讨的方案整理成MD' });
  });

  it('move built-in favourites saved under random ids to their ids, keeping order, without tombstones', async () => {
    await settingsRepo.get();
    await db.settings.update('app', { seededFavorites: true });
    const minimal = BUILTIN_FAVORITES[2];
    await db.favorites.bulkAdd([
      { id: 'r1', title: minimal.title, content: minimal.content, order: 3000, updatedAt: 11 },
      { id: 'r2', title: minimal.title, content: minimal.content, order: 4000, updatedAt: 12 },
      { id: 'r3', title: plan.title, content: 'changed', order: 5000, updatedAt: 13 },
    ]);
    // A record from before updatedAt existed.
    await db.favorites.add({
      id: 'r0',
      title: BUILTIN_FAVORITES[0].title,
      content: BUILTIN_FAVORITES[0].content,
      order: 100,
    } as never);
    clock = 999;
    await favoriteRepo.migrateBuiltinFavoriteIds();
    expect(await db.favorites.get('builtin-fav-minimal')).toMatchObject({ order: 3000, updatedAt: 11 });
    expect(await db.favorites.get('builtin-fav-regular')).toMatchObject({ order: 100, updatedAt: 999 });
    expect((await db.favorites.toCollection().primaryKeys()).sort()).toEqual(
      ['builtin-fav-minimal', 'builtin-fav-regular', 'r2', 'r3'].sort(),
    );
    expect(await db.tombstones.count()).toBe(0);
    await favoriteRepo.migrateBuiltinFavoriteIds();
    expect(await db.favorites.count()).toBe(4);
  });

  it('write nothing when a step fails', async () => {
    await settingsRepo.get();
    db.settings.hook('updating', () => {
      throw new Error('injected failure');
    });
    await expect(fixedVersionRepo.ensureBuiltinRegular()).rejects.toThrow();
    await expect(favoriteRepo.ensureBuiltinFavorites()).rejects.toThrow();
    expect(await db.fixedVersions.count()).toBe(0);
    expect(await db.favorites.count()).toBe(0);
  });
});
