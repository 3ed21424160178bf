import { normalizeBaseUrl } from './aiKey';
import { storeAiKeyOf, withAiKey } from './aiKeyAtRest';
import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import { withoutId } from './internal';
import type { Settings, SettingsPatch } from './records';
import { DEFAULT_SETTINGS, defaultSettings, SETTINGS_ID } from './settings';
import { cacheAiModels, getAiModelCatalog, setAiVerification } from './settingsAi';

/**
 * Whether the start-up step still has something to write: a database without a settings record,
 * or a key stored before keys were bound to an address.
 */
export function settingsNeedPreparing(stored: Settings | undefined): boolean {
  return !stored || (!!stored.aiApiKey && stored.aiKeyBaseUrl === undefined);
}

/** The defaults overlaid with the stored fields; nothing is written back for missing ones. */
export function settingsFromRecord(stored: Settings): Settings {
  return { ...defaultSettings(), ...stored, id: SETTINGS_ID };
}

export const settingsRepo = {
  /**
   * The settings of the current database: the defaults overlaid with the stored fields (nothing
   * written back for missing ones). A database without a record gets the defaults written.
   */
  async get(): Promise<Settings> {
    const db = currentDatabase();
    // One transaction, so two first reads racing an update can never write the defaults over it.
    const record = await db.transaction('rw', db.settings, async (): Promise<Settings> => {
      const stored = await db.settings.get(SETTINGS_ID);
      if (!stored) {
        const fresh = defaultSettings();
        await db.settings.put(fresh);
        return fresh;
      }
      return settingsFromRecord(stored);
    });
    // The key rests outside the record; the page sees it as the settings field all the same.
    return withAiKey(db, record);
  },

  /** Merges the patch and a new updatedAt; a database without a settings record is left alone. */
  async update(patch: SettingsPatch, db: KestoDatabase = currentDatabase()): Promise<void> {
    const recordPatch = await storeAiKeyOf(db, patch, () => db.settings.get(SETTINGS_ID));
    await db.settings.update(SETTINGS_ID, { ...withoutId(recordPatch), updatedAt: now() });
  },

  /**
   * Start-up step, one transaction: a database without a settings record gets the defaults, and
   * a key stored before keys were bound to an address is bound to the address now configured
   * (only that field is written; updatedAt stays, as for any migration).
   */
  async prepare(db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.settings, async () => {
      const stored = await db.settings.get(SETTINGS_ID);
      if (!stored) {
        await db.settings.put(defaultSettings());
        return;
      }
      if (!settingsNeedPreparing(stored)) return;
      const aiKeyBaseUrl = normalizeBaseUrl(stored.aiBaseUrl ?? DEFAULT_SETTINGS.aiBaseUrl);
      await db.settings.update(SETTINGS_ID, { aiKeyBaseUrl });
    });
  },

  getAiModelCatalog,
  cacheAiModels,
  setAiVerification,
};
