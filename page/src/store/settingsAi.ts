import { isAiKeyUsable, normalizeBaseUrl } from './aiKey';
import { knownAiKey } from './aiKeyAtRest';
import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import type { AiModelCatalog, AiModelInfo, Settings } from './records';
import { SETTINGS_ID } from './settings';

const MAX_TEXT = 256;
const MAX_MODELS = 10_000;
const FUTURE_TOLERANCE_MS = 60_000;

export interface AiConnectionValues {
  baseUrl: string;
  model: string;
  apiKey: string;
}

/** The record with the key this page holds for it (the record itself keeps the key empty). */
function withKnownKey(db: KestoDatabase, record: Settings): Settings {
  return record.aiApiKey ? record : { ...record, aiApiKey: knownAiKey(db) };
}

const optionalText = (v: unknown) => v === undefined || (typeof v === 'string' && v.length <= MAX_TEXT);
const optionalWhole = (v: unknown) =>
  v === undefined || (typeof v === 'number' && Number.isSafeInteger(v) && v >= 1);

/**
 * Runs `change` on the stored settings (with the key filled in) in one read-write transaction,
 * only while `db` is still the current database; false when it is not or nothing is stored.
 * A database left behind is closed: asking it anything would only fail.
 */
function updateCurrentSettings(
  db: KestoDatabase,
  change: (record: Settings) => Promise<boolean>,
): Promise<boolean> {
  if (db !== currentDatabase()) return Promise.resolve(false);
  return db.transaction('rw', db.settings, async () => {
    if (db !== currentDatabase()) return false;
    const stored = await db.settings.get(SETTINGS_ID);
    if (!stored) return false;
    return change(withKnownKey(db, stored));
  });
}

function validModel(model: AiModelInfo): boolean {
  return (
    !!model &&
    typeof model.id === 'string' &&
    model.id.length >= 1 &&
    model.id.length <= MAX_TEXT &&
    optionalText(model.name) &&
    optionalWhole(model.contextWindow) &&
    optionalWhole(model.inputTokenLimit)
  );
}

/** The cached catalogue of that database if it belongs to this address and key hash and is sound. */
export async function getAiModelCatalog(
  baseUrl: string,
  credentialHash: string,
  db: KestoDatabase,
): Promise<AiModelCatalog | undefined> {
  const catalog = (await db.settings.get(SETTINGS_ID))?.aiModelCatalog;
  if (
    !catalog ||
    catalog.baseUrl !== normalizeBaseUrl(baseUrl) ||
    catalog.credentialHash !== credentialHash
  ) {
    return undefined;
  }
  const { fetchedAt, models } = catalog;
  if (typeof fetchedAt !== 'number' || !Number.isFinite(fetchedAt) || fetchedAt <= 0) return undefined;
  if (fetchedAt > now() + FUTURE_TOLERANCE_MS) return undefined;
  if (!Array.isArray(models) || models.length < 1 || models.length > MAX_MODELS) return undefined;
  return models.every(validModel) ? catalog : undefined;
}

/**
 * Stores a fetched catalogue unless the settings moved on meanwhile (another database, key or
 * address) or a newer catalogue of the same key is already there. `updatedAt` stays: the
 * catalogue never leaves the device, so it is no change to sync.
 */
export async function cacheAiModels(
  catalog: AiModelCatalog,
  apiKey: string,
  db: KestoDatabase,
): Promise<boolean> {
  return updateCurrentSettings(db, async (record) => {
    if (record.aiApiKey !== apiKey || !isAiKeyUsable(record)) return false;
    if (normalizeBaseUrl(record.aiBaseUrl) !== catalog.baseUrl) return false;
    const old = record.aiModelCatalog;
    if (
      old &&
      old.credentialHash === catalog.credentialHash &&
      old.fetchedAt <= now() + FUTURE_TOLERANCE_MS &&
      old.fetchedAt > catalog.fetchedAt
    ) {
      return false;
    }
    await db.settings.update(SETTINGS_ID, { aiModelCatalog: catalog });
    return true;
  });
}

/** Writes the verified mark only if the stored settings are still exactly the tested connection. */
export async function setAiVerification(
  connection: AiConnectionValues,
  verified: boolean,
  db: KestoDatabase,
): Promise<boolean> {
  return updateCurrentSettings(db, async (record) => {
    if (!isAiKeyUsable(record)) return false;
    if (normalizeBaseUrl(record.aiBaseUrl) !== normalizeBaseUrl(connection.baseUrl)) return false;
    if (record.aiApiKey !== connection.apiKey || record.aiModel !== connection.model) return false;
    await db.settings.update(SETTINGS_ID, { aiKeyVerified: verified });
    return true;
  });
}
