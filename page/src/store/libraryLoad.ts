import { readAiKeyAhead, withAiKey } from './aiKeyAtRest';
import type { KestoDatabase } from './database';
import {
  builtinFavoritesPending,
  favoriteRepo,
  favoritesAwaitingBuiltinIds,
  legacyPlanFavorite,
} from './favoriteRepo';
import { builtinFixedContentsPending, fixedVersionRepo, regularAwaitingBuiltinId } from './fixedVersionRepo';
import { byAboveLineThenOrder, byOrder, byPinnedThenOrder } from './order';
import type { Conversation, Favorite, FixedVersion, Message, ParkedItem, Settings } from './records';
import { defaultSettings, SETTINGS_ID } from './settings';
import { settingsFromRecord, settingsNeedPreparing, settingsRepo } from './settingsRepo';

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

/** Picks the conversation to show from the sorted list; null for none. */
export type ShownConversationChoice = (conversations: readonly Conversation[]) => string | null;

interface RawRead extends Omit<LibraryLoad, 'settings' | 'partial'> {
  record: Settings | undefined;
}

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
function startupStepsPending(read: RawRead): boolean {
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

/** The conversations of these ids that still exist, or every conversation. */
async function readConversations(db: KestoDatabase, ids?: readonly string[]): Promise<Conversation[]> {
  if (!ids) return db.conversations.toArray();
  const found = await db.conversations.bulkGet([...ids]);
  return found.filter((c): c is Conversation => c !== undefined);
}

/**
 * One read-only transaction: the lists, the settings record, and the messages and parked items of
 * the conversation `choose` picks from the list just read, so they all belong together. With
 * `headIds`, only those conversations are read.
 */
function readAll(
  db: KestoDatabase,
  choose: ShownConversationChoice,
  headIds?: readonly string[],
): Promise<RawRead> {
  const tables = [db.conversations, db.fixedVersions, db.favorites, db.settings, db.messages, db.parkedItems];
  return db.transaction('r', tables, async () => {
    const [conversations, fixedVersions, favorites, record] = await Promise.all([
      readConversations(db, headIds),
      db.fixedVersions.toArray(),
      db.favorites.toArray(),
      db.settings.get(SETTINGS_ID),
    ]);
    conversations.sort(byAboveLineThenOrder);
    const shownId = choose(conversations);
    const [messages, parked] =
      shownId === null
        ? [[], []]
        : await Promise.all([
            db.messages.where('conversationId').equals(shownId).toArray(),
            db.parkedItems.where('conversationId').equals(shownId).toArray(),
          ]);
    return {
      conversations,
      // The start-up checks look for the first match by primary key: keep key order until then.
      fixedVersions,
      favorites,
      record,
      shownId,
      messages: messages.sort(byOrder),
      parked: parked.sort(byPinnedThenOrder),
    };
  });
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
    let read = await readAll(db, choose, headIds);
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
