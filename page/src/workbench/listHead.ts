import { byAboveLineThenOrder, type Conversation, currentDatabaseName } from '../store';
import { isSwitching, type WorkbenchContext } from './context';

/**
 * The first rows of a long conversation list, remembered per database, so the next start can
 * read those records first and show its first screen before every record has been read.
 * Only ids are kept: the records themselves are always read fresh.
 */

/** Rows remembered: more than a tall window shows, with the rows mounted beyond its edge. */
export const LIST_HEAD_SIZE = 60;
/** Below this many listed rows, reading the whole list costs about as much as reading a head. */
export const LIST_HEAD_MIN_ROWS = 200;

const KEY_PREFIX = 'kesto.listHead.';

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The remembered head of this database's list, if it is long enough to have one. */
export function rememberedListHead(dbName: string): string[] | undefined {
  try {
    const value: unknown = JSON.parse(storage()?.getItem(KEY_PREFIX + dbName) ?? 'null');
    if (!Array.isArray(value) || value.length === 0 || value.length > LIST_HEAD_SIZE) return undefined;
    return value.every((id) => typeof id === 'string') ? value : undefined;
  } catch {
    return undefined;
  }
}

function isListOrder(rows: readonly Conversation[]): boolean {
  for (let i = 1; i < rows.length; i++) if (byAboveLineThenOrder(rows[i - 1], rows[i]) > 0) return false;
  return true;
}

/** Remembers the head of a whole list as it is shown; a short list forgets it. */
export function rememberListHead(dbName: string, conversations: readonly Conversation[]): void {
  const store = storage();
  if (!store) return;
  const listed = conversations.filter((c) => !c.archived);
  try {
    if (listed.length < LIST_HEAD_MIN_ROWS) {
      store.removeItem(KEY_PREFIX + dbName);
      return;
    }
    const ordered = isListOrder(listed) ? listed : listed.sort(byAboveLineThenOrder);
    const text = JSON.stringify(ordered.slice(0, LIST_HEAD_SIZE).map((c) => c.id));
    if (store.getItem(KEY_PREFIX + dbName) !== text) store.setItem(KEY_PREFIX + dbName, text);
  } catch (error) {
    // A full or refused storage only costs the next start its head start.
    console.warn('[workbench] the list head could not be remembered:', (error as Error)?.message);
  }
}

/** How long the list stays unchanged before its head is written down. */
const REMEMBER_DELAY_MS = 1000;

/**
 * Keeps the remembered head in step with the whole list the state holds, a moment after each
 * change. Returns the write still waiting, to be done at once when the page closes.
 */
export function followListHead(ctx: WorkbenchContext): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const write = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    const now = ctx.api.getState();
    // A head still being completed is not the list; its completion is a change of its own.
    if (now.ready && !ctx.machinery.listPartial && !isSwitching(ctx)) {
      rememberListHead(currentDatabaseName(), now.conversations);
    }
  };
  ctx.api.subscribe((state, previous) => {
    if (state.conversations === previous.conversations || !state.ready) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(write, REMEMBER_DELAY_MS);
  });
  return write;
}
