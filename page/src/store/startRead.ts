import { byAboveLineThenOrder, byOrder, byPinnedThenOrder } from './order';
import type { Conversation, Favorite, FixedVersion, Message, ParkedItem, Settings } from './records';

/** Picks the conversation to show from the sorted list; null for none. */
export type ShownConversationChoice = (conversations: readonly Conversation[]) => string | null;

/** What a start reads, before the settings record is turned into the settings the page uses. */
export interface StartRead {
  conversations: Conversation[];
  fixedVersions: FixedVersion[];
  favorites: Favorite[];
  record: Settings | undefined;
  shownId: string | null;
  messages: Message[];
  parked: ParkedItem[];
}

/** The requests of a start's read, all made inside one read-only transaction. */
export interface StartReadSource {
  /** The conversations (of `headIds` only, when given), fixed contents, favourites, settings record. */
  lists(
    headIds?: readonly string[],
  ): Promise<[Conversation[], FixedVersion[], Favorite[], Settings | undefined]>;
  /** The messages and parked items of one conversation. */
  itemsOf(conversationId: string): Promise<[Message[], ParkedItem[]]>;
}

/**
 * The lists, then the messages and parked items of the conversation `choose` picks from the list
 * just read, so they all belong together.
 */
export async function readStart(
  source: StartReadSource,
  choose: ShownConversationChoice,
  headIds?: readonly string[],
): Promise<StartRead> {
  const [conversations, fixedVersions, favorites, record] = await source.lists(headIds);
  conversations.sort(byAboveLineThenOrder);
  const shownId = choose(conversations);
  const [messages, parked] = shownId === null ? [[], []] : await source.itemsOf(shownId);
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
}
