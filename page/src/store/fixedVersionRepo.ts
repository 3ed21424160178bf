import {
  BUILTIN_FIXED_CONTENTS,
  BUILTIN_REGULAR_CONTENT,
  BUILTIN_REGULAR_ID,
  LEGACY_REGULAR_NAME,
} from './builtins';
import { markChangeOrigin } from './changeFeed';
import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import { newId } from './ids';
import { nextOrderOf, renumberWithStamp, withoutId } from './internal';
import { byOrder, nextOrder, ORDER_STEP } from './order';
import type { FixedVersion, FixedVersionPatch, Settings } from './records';
import { SETTINGS_ID } from './settings';
import { makeTombstone } from './tombstones';

const REGULAR_NAME = '常规';

/** Change origin of the bulk clean-ups that follow a fixed content's removal or move. */
export const FIXED_CONTENT_CLEANUP = 'fixedContentCleanup';

/** Whether the built-in fixed contents still have to be put into the database of these settings. */
export function builtinFixedContentsPending(settings: Pick<Settings, 'seededBuiltins'> | undefined): boolean {
  return settings?.seededBuiltins !== true;
}

/** The regular fixed content that still waits for its built-in id, if any. */
export function regularAwaitingBuiltinId(all: readonly FixedVersion[]): FixedVersion | undefined {
  if (all.some((f) => f.id === BUILTIN_REGULAR_ID)) return undefined;
  return all.find((f) => f.name === REGULAR_NAME && f.content === BUILTIN_REGULAR_CONTENT);
}

/** Fixed contents of the current database. */
export const fixedVersionRepo = {
  async list(): Promise<FixedVersion[]> {
    return (await currentDatabase().fixedVersions.toArray()).sort(byOrder);
  },

  async create(name: string, content: string): Promise<FixedVersion> {
    const db = currentDatabase();
    const record: FixedVersion = {
      id: newId(),
      name,
      content,
      order: await nextOrderOf(db.fixedVersions),
      updatedAt: now(),
    };
    await db.fixedVersions.add(record);
    return record;
  },

  async update(id: string, patch: FixedVersionPatch): Promise<void> {
    await currentDatabase().fixedVersions.update(id, { ...withoutId(patch), updatedAt: now() });
  },

  /**
   * Deletes the fixed content in one transaction: its tombstone, every conversation that selected
   * it falls back to none, and the settings' last-used pick is cleared when it named it.
   * The conversations are cleaned up in bulk, not edited one by one, and say so to listeners.
   */
  async remove(id: string): Promise<void> {
    const db = currentDatabase();
    await db.transaction('rw', [db.fixedVersions, db.conversations, db.settings, db.tombstones], async () => {
      markChangeOrigin(FIXED_CONTENT_CLEANUP);
      const at = now();
      await db.fixedVersions.delete(id);
      await db.tombstones.put(makeTombstone('fixedContents', id, at));
      await db.conversations
        .filter((c) => c.selectedFixedVersionId === id)
        .modify({ selectedFixedVersionId: null, updatedAt: at });
      const settings = await db.settings.get(SETTINGS_ID);
      if (settings && settings.lastUsedFixedVersionId === id) {
        await db.settings.update(SETTINGS_ID, { lastUsedFixedVersionId: null, updatedAt: at });
      }
    });
  },

  async reorder(ids: readonly string[]): Promise<void> {
    const db = currentDatabase();
    await renumberWithStamp(db, db.fixedVersions, ids);
  },

  /** Puts the built-in fixed contents into a database once, renaming the legacy "长任务" first. */
  async ensureBuiltinRegular(db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.fixedVersions, db.settings, async () => {
      if (!builtinFixedContentsPending(await db.settings.get(SETTINGS_ID))) return;
      const legacy = (await db.fixedVersions.toArray()).find((f) => f.name === LEGACY_REGULAR_NAME);
      if (legacy) {
        await db.fixedVersions.update(legacy.id, {
          name: REGULAR_NAME,
          content: BUILTIN_REGULAR_CONTENT,
          updatedAt: now(),
        });
      }
      const existing = await db.fixedVersions.toArray();
      let order = nextOrder(existing) - ORDER_STEP;
      for (const builtin of BUILTIN_FIXED_CONTENTS) {
        if (existing.some((f) => f.id === builtin.id || f.name === builtin.name)) continue;
        order += ORDER_STEP;
        await db.fixedVersions.add({ ...builtin, order, updatedAt: now() });
      }
      // Not a user change: updatedAt stays so sync does not treat seeding as an edit.
      await db.settings.update(SETTINGS_ID, { seededBuiltins: true });
    });
  },

  /** Moves a regular fixed content made before built-in ids existed under its built-in id. */
  async migrateBuiltinRegularId(db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', [db.fixedVersions, db.conversations, db.settings], async () => {
      markChangeOrigin(FIXED_CONTENT_CLEANUP);
      const old = regularAwaitingBuiltinId(await db.fixedVersions.toArray());
      if (!old) return;
      const at = now();
      await db.fixedVersions.delete(old.id);
      await db.fixedVersions.add({ ...old, id: BUILTIN_REGULAR_ID, updatedAt: old.updatedAt ?? at });
      await db.conversations
        .filter((c) => c.selectedFixedVersionId === old.id)
        .modify({ selectedFixedVersionId: BUILTIN_REGULAR_ID, updatedAt: at });
      const settings = await db.settings.get(SETTINGS_ID);
      if (settings && settings.lastUsedFixedVersionId === old.id) {
        await db.settings.update(SETTINGS_ID, { lastUsedFixedVersionId: BUILTIN_REGULAR_ID, updatedAt: at });
      }
    });
  },
};
