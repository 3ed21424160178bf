import type { Conversation, Favorite, FixedVersion, Message, ParkedItem, Settings } from '../store';
import { DEFAULT_SETTINGS } from '../store';

export type ToastType = 'info' | 'success' | 'error';

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}

export type PendingScroll = null | { messageId: string } | { parkedId: string };

/** Everything the interface shows. Lists are replaced, never changed in place. */
export interface WorkbenchState {
  ready: boolean;
  dbEpoch: number;
  conversations: Conversation[];
  /**
   * The list a start showed first when it read only the head of a long library; `conversations`
   * is this very array until the whole list (or an action's list) takes its place.
   */
  listHead: Conversation[] | null;
  messages: Message[];
  parked: ParkedItem[];
  fixedVersions: FixedVersion[];
  favorites: Favorite[];
  settings: Settings;
  activeId: string | null;
  draft: string;
  /**
   * In-memory drafts by conversation. The active conversation's entry may lag behind `draft`,
   * which is the one to trust for it (see `draftOf`): a keystroke must not copy a map with an
   * entry for every conversation of the library.
   */
  drafts: Record<string, string>;
  draftResetSeq: number;
  search: string;
  highlightMessageId: string | null;
  highlightQuery: string;
  pendingScroll: PendingScroll;
  toasts: Toast[];
  fullscreen: boolean;
}

export function initialWorkbenchState(): WorkbenchState {
  return {
    ready: false,
    dbEpoch: 0,
    conversations: [],
    listHead: null,
    messages: [],
    parked: [],
    fixedVersions: [],
    favorites: [],
    settings: { ...DEFAULT_SETTINGS },
    activeId: null,
    draft: '',
    drafts: {},
    draftResetSeq: 0,
    search: '',
    highlightMessageId: null,
    highlightQuery: '',
    pendingScroll: null,
    toasts: [],
    fullscreen: false,
  };
}

/** Whether the state lists only the head of the library that a start read first. */
export function listsOnlyHead(state: Pick<WorkbenchState, 'conversations' | 'listHead'>): boolean {
  return state.conversations === state.listHead;
}

/** The active conversation is never an archived one. */
export function isSelectable(conversations: readonly Conversation[], id: string | null): boolean {
  if (id === null) return false;
  return conversations.some((c) => c.id === id && !c.archived);
}

export function firstSelectable(conversations: readonly Conversation[]): Conversation | undefined {
  return conversations.find((c) => !c.archived);
}
