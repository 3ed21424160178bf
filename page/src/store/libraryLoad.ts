import { readAiKeyAhead, withAiKey } from './aiKeyAtRest';
import type { KestoDatabase } from './database';
import { readStartDirectly } from './directStartRead';
import {
  builtinFavoritesPending,
  favoriteRepo,
  favoritesAwaitingBuiltinIds,
  legacyPlanFavorite,
} from './favoriteRepo';
import { builtinFixedContentsPending, fixedVersionRepo, regularAwaitingBuiltinId } from './fixedVersionRepo';
import { byAboveLineThenOrder, byOrder } from './order';
import type { Conversation, Favorite, FixedVersion, Message, ParkedItem, Settings } from './records';
import { defaultSettings, SETTINGS_ID } from './settings';
import { settingsFromRecord, settingsNeedPreparing, settingsRepo } from './settingsRepo';
import { readStart, type ShownConversationChoice, type StartRead, type StartReadSource } from './startRead';

/** Everything a start shows, each list in the order it is shown. */
export interface LibraryLoad {
  conversations: Conversation[];
  fixedVersions: FixedVersion[];
  favorites: Favorite[];
  /** The defaults overlaid with the stored record, the key from protected storage. */
  settings: Settings;
  /** The conversation chosen to be shown, whose messages and parked items were read. */
  shownId: string | null;
  messages: Message[];
  parked: ParkedItem[];
  /**
   * True when `conversations` holds only the head of the list that was asked for; the whole list
   * is then read with `readConversationList`.
   */
  partial: boolean;
}

export type { ShownConversationChoice } from './startRead';

/**
 * Seeds the settings record and the built-ins, then brings older databases in line; each step is
 * its own transaction and writes nothing once the database is in line.
 */
export async function runStartupSteps(db: KestoDatabase): Promise<void> {
  await settingsRepo.prepare(db);
  await fixedVersionRepo.ensureBuiltinRegular(db);
  await fixedVersionRepo.migrateBuiltinRegularId(db);
  await favoriteRepo.ensureBuiltinFavorites(db);
  await favoriteRepo.migrateBuiltinFavoriteTitles(db);
  await favoriteRepo.migrateBuiltinFavoriteIds(db);
}

/** Whether any start-up step would write something to a database holding what was read. */
function startupStepsPending(read: StartRead): boolean {
  const { record, fixedVersions, favorites } = read;
  return (
    settingsNeedPreparing(record) ||
    builtinFixedContentsPending(record) ||
    regularAwaitingBuiltinId(fixedVersions) !== undefined ||
    builtinFavoritesPending(record) ||
    legacyPlanFavorite(favorites) !== undefined ||
    favoritesAwaitingBuiltinIds(favorites)
  );
}

/** The requests of a start's read through Dexie; made inside `readAll`'s transaction. */
function dexieSource(db: KestoDatabase): StartReadSource {
  return {
    async lists(headIds) {
      const conversations = headIds
        ? db.conversations
            .bulkGet([...headIds])
            .then((found) => found.filter((c): c is Conversation => c !== undefined))
        : db.conversations.toArray();
      return Promise.all([
        conversations,
        db.fixedVersions.toArray(),
        db.favorites.toArray(),
        db.settings.get(SETTINGS_ID),
      ]);
    },
    itemsOf(conversationId) {
      return Promise.all([
        db.messages.where('conversationId').equals(conversationId).toArray(),
        db.parkedItems.where('conversationId').equals(conversationId).toArray(),
      ]);
    },
  };
}

/** A start's read through Dexie, in one read-only transaction. With `headIds`, only those conversations are read. */
function readAll(
  db: KestoDatabase,
  choose: ShownConversationChoice,
  headIds?: readonly string[],
): Promise<StartRead> {
  const tables = [db.conversations, db.fixedVersions, db.favorites, db.settings, db.messages, db.parkedItems];
  return db.transaction('r', tables, () => readStart(dexieSource(db), choose, headIds));
}

/**
 * The first read of a page's start: straight from IndexedDB while the Dexie handle has not been
 * opened yet, which saves the first screen the handle's opening.
 */
async function readFirst(
  db: KestoDatabase,
  choose: ShownConversationChoice,
  headIds?: readonly string[],
): Promise<StartRead> {
  const direct = db.isOpen() || db.hasBeenClosed() ? null : await readStartDirectly(db.name, choose, headIds);
  return direct ?? readAll(db, choose, headIds);
}

export const libraryLoader = {
  /**
   * Loads a database for a start: in one read when it is in line already, as it is on every start
   * but its first. Only when a start-up step has something to write do the steps run, each in its
   * own write transaction, and the read is repeated.
   *
   * `headIds` (the first rows of the list as it was last shown) has only those conversations read,
   * so a long library shows its first screen without reading every record first. When none of
   * them can be shown any more, or the steps had to run, the whole list is read instead.
   */
  async load(
    db: KestoDatabase,
    choose: ShownConversationChoice,
    headIds?: readonly string[],
  ): Promise<LibraryLoad> {
    const key = readAiKeyAhead(db);
    let read = await readFirst(db, choose, headIds);
    let partial = headIds !== undefined;
    const stepsPending = startupStepsPending(read);
    if (stepsPending || (partial && read.shownId === null)) {
      if (stepsPending) await runStartupSteps(db);
      read = await readAll(db, choose);
      partial = false;
    }
    const { record, ...lists } = read;
    // The steps have written the record; should it be gone again, the defaults stand in.
    const settings = await withAiKey(db, record ? settingsFromRecord(record) : defaultSettings(), key);
    return {
      ...lists,
      fixedVersions: lists.fixedVersions.sort(byOrder),
      favorites: lists.favorites.sort(byOrder),
      settings,
      partial,
    };
  },

  /** Every conversation, in list order: what a load of only the head leaves to read. */
  readConversationList(db: KestoDatabase): Promise<Conversation[]> {
    return db.transaction('r', db.conversations, async () =>
      (await db.conversations.toArray()).sort(byAboveLineThenOrder),
    );
  },
};
