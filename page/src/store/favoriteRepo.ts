import { BUILTIN_FAVORITES, BUILTIN_PLAN_ID, type BuiltinFavorite, LEGACY_PLAN_TITLE } from './builtins';
import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import { newId } from './ids';
import { nextOrderOf, renumberWithStamp, withoutId } from './internal';
import { byOrder, nextOrder, ORDER_STEP } from './order';
import type { Favorite, FavoritePatch, Settings } from './records';
import { SETTINGS_ID } from './settings';
import { makeTombstone } from './tombstones';

const PLAN_TITLE = '方案整理';

/** Whether the built-in favourites still have to be put into the database of these settings. */
export function builtinFavoritesPending(settings: Pick<Settings, 'seededFavorites'> | undefined): boolean {
  return settings?.seededFavorites !== true;
}

/** The plan favourite still under its legacy title, when no favourite has the new one yet. */
export function legacyPlanFavorite(all: readonly Favorite[]): Favorite | undefined {
  const plan = BUILTIN_FAVORITES.find((f) => f.id === BUILTIN_PLAN_ID);
  if (!plan || all.some((f) => f.title === PLAN_TITLE)) return undefined;
  return all.find((f) => f.title === LEGACY_PLAN_TITLE && f.content === plan.content);
}

/** The first favourite (in the given order) holding a built-in's text under another id. */
function builtinUnderOtherId(all: readonly Favorite[], builtin: BuiltinFavorite): number {
  return all.findIndex(
    (f) => f.id !== builtin.id && f.title === builtin.title && f.content === builtin.content,
  );
}

/** Whether some built-in favourite is missing under its id while its text is kept under another. */
export function favoritesAwaitingBuiltinIds(all: readonly Favorite[]): boolean {
  return BUILTIN_FAVORITES.some((b) => !all.some((f) => f.id === b.id) && builtinUnderOtherId(all, b) >= 0);
}

export const favoriteRepo = {
  async list(db: KestoDatabase = currentDatabase()): Promise<Favorite[]> {
    return (await db.favorites.toArray()).sort(byOrder);
  },

  /** Adds a favourite last, computing its order inside the same transaction. */
  async create(
    title: string,
    content: string,
    db: KestoDatabase = currentDatabase(),
    template?: true,
  ): Promise<Favorite> {
    return db.transaction('rw', db.favorites, async () => {
      const record: Favorite = {
        id: newId(),
        title,
        content,
        ...(template ? { template } : {}),
        order: await nextOrderOf(db.favorites),
        updatedAt: now(),
      };
      await db.favorites.add(record);
      return record;
    });
  },

  async update(id: string, patch: FavoritePatch, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.favorites.update(id, { ...withoutId(patch), updatedAt: now() });
  },

  async remove(id: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.favorites, db.tombstones, async () => {
      await db.favorites.delete(id);
      await db.tombstones.put(makeTombstone('favorites', id));
    });
  },

  async reorder(ids: readonly string[], db: KestoDatabase = currentDatabase()): Promise<void> {
    await renumberWithStamp(db, db.favorites, ids);
  },

  /** Puts the built-in favourites into the current database once. */
  async ensureBuiltinFavorites(db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.favorites, db.settings, async () => {
      if (!builtinFavoritesPending(await db.settings.get(SETTINGS_ID))) return;
      const existing = await db.favorites.toArray();
      const titles = new Set(existing.map((f) => f.title));
      const ids = new Set(existing.map((f) => f.id));
      let order = nextOrder(existing) - ORDER_STEP;
      for (const builtin of BUILTIN_FAVORITES) {
        if (titles.has(builtin.title) || ids.has(builtin.id)) continue;
        order += ORDER_STEP;
        await db.favorites.add({ ...builtin, order, updatedAt: now() });
      }
      await db.settings.update(SETTINGS_ID, { seededFavorites: true });
    });
  },

  /** Renames the plan favourite's legacy title when its text is still the built-in one. */
  async migrateBuiltinFavoriteTitles(db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.favorites, async () => {
      const legacy = legacyPlanFavorite(await db.favorites.toArray());
      if (legacy) await db.favorites.update(legacy.id, { title: PLAN_TITLE, updatedAt: now() });
    });
  },

  /** Moves built-in favourites saved under random ids to their built-in ids; no tombstones. */
  async migrateBuiltinFavoriteIds(db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.favorites, async () => {
      const all = await db.favorites.toArray();
      for (const builtin of BUILTIN_FAVORITES) {
        if (all.some((f) => f.id === builtin.id)) continue;
        const index = builtinUnderOtherId(all, builtin);
        if (index < 0) continue;
        const old = all[index];
        const moved: Favorite = { ...old, id: builtin.id, updatedAt: old.updatedAt ?? now() };
        await db.favorites.delete(old.id);
        await db.favorites.add(moved);
        all[index] = moved;
      }
    });
  },
};
