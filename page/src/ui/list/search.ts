import type { Conversation, Message, ParkedItem, SearchRecords } from '../../store';
import { listedConversations } from './zones';

export type SearchHitKind = 'conversation' | 'message' | 'parked';

export interface SearchHit {
  kind: SearchHitKind;
  conversationId: string;
  conversationTitle: string;
  /** The matched text: the title, or the whole content of the message or parked draft. */
  snippet: string;
  messageId?: string;
  parkedId?: string;
}

export const DELETED_CONVERSATION_TITLE = '（已删除对话）';
/** Characters kept on each side of the match in a result's snippet. */
export const SNIPPET_CONTEXT = 40;
/** Characters shown when the query does not occur in the text. */
export const SNIPPET_FALLBACK = 80;

type CorpusRecord = Pick<Message | ParkedItem, 'id' | 'conversationId' | 'content'>;

/**
 * Every message and parked draft of the library, prepared once so that a keystroke costs one
 * scan: the lower-cased contents joined into one string, with each record's start offset.
 */
export interface SearchCorpus {
  records: readonly CorpusRecord[];
  /** Records before this index are messages, the rest parked drafts. */
  messageCount: number;
  haystack: string;
  /** starts[i] is where record i begins in `haystack`; starts[length] lies one past its end. */
  starts: Int32Array;
}

// Any character would do: a match that runs over a separator is rejected by its offsets.
const SEPARATOR = '\u0000';

/** Messages first, then parked drafts, each in the order given (the database's: by record id). */
export function buildCorpus(
  messages: readonly CorpusRecord[],
  parked: readonly CorpusRecord[],
): SearchCorpus {
  const records = [...messages, ...parked];
  const starts = new Int32Array(records.length + 1);
  let offset = 0;
  for (let i = 0; i < records.length; i++) {
    starts[i] = offset;
    offset += records[i].content.length + SEPARATOR.length;
  }
  starts[records.length] = offset;
  // One call for the whole library is far cheaper than one per record. It holds only while
  // lower-casing kept every record in its place, which the separators show.
  const joined = records.map((r) => r.content).join(SEPARATOR);
  const haystack = joined.toLowerCase();
  let aligned = haystack.length === joined.length;
  for (let i = 1; aligned && i < records.length; i++) aligned = haystack.charCodeAt(starts[i] - 1) === 0;
  if (aligned) return { records, messageCount: messages.length, haystack, starts };

  // Some text changed length when lower-cased (as "İ" does): place each record by itself.
  const lowered: string[] = new Array(records.length);
  offset = 0;
  for (let i = 0; i < records.length; i++) {
    starts[i] = offset;
    lowered[i] = records[i].content.toLowerCase();
    offset += lowered[i].length + SEPARATOR.length;
  }
  starts[records.length] = offset;
  return { records, messageCount: messages.length, haystack: lowered.join(SEPARATOR), starts };
}

export const EMPTY_CORPUS: SearchCorpus = buildCorpus([], []);

/** Reads the records to search through and prepares them; a failed read is an empty corpus. */
export async function loadSearchCorpus(read: () => Promise<SearchRecords>): Promise<SearchCorpus> {
  try {
    const { messages, parked } = await read();
    return buildCorpus(messages, parked);
  } catch {
    return EMPTY_CORPUS;
  }
}

/** A page of hits: at most the limit asked for, and whether more would follow. */
export interface SearchPage {
  hits: SearchHit[];
  more: boolean;
}

/**
 * The first `limit` hits for `query` (trimmed, without regard to case): titles of listed
 * conversations in list order, then messages, then parked drafts. Records of archived
 * conversations are left out; those whose conversation is gone are listed under "（已删除对话）".
 * The scan stops once the page is full, so a keystroke costs little however common the query.
 */
export function findHits(
  query: string,
  conversations: readonly Conversation[],
  corpus: SearchCorpus,
  limit = Number.POSITIVE_INFINITY,
): SearchPage {
  const needle = query.trim().toLowerCase();
  const hits: SearchHit[] = [];
  if (needle === '') return { hits, more: false };
  for (const c of listedConversations(conversations)) {
    if (!c.title.toLowerCase().includes(needle)) continue;
    if (hits.length >= limit) return { hits, more: true };
    hits.push({ kind: 'conversation', conversationId: c.id, conversationTitle: c.title, snippet: c.title });
  }

  const titles = new Map<string, string>();
  const archived = new Set<string>();
  for (const c of conversations) {
    titles.set(c.id, c.title);
    if (c.archived) archived.add(c.id);
  }
  const { haystack, starts, records, messageCount } = corpus;
  let from = 0;
  let i = 0;
  for (;;) {
    const at = haystack.indexOf(needle, from);
    if (at < 0) break;
    // Matches come in increasing offsets, so the record cursor only moves forward.
    while (starts[i + 1] <= at) i++;
    const next = starts[i + 1];
    if (at + needle.length > next - SEPARATOR.length) {
      from = at + 1; // ran over into the next record
      continue;
    }
    from = next;
    const record = records[i];
    if (archived.has(record.conversationId)) continue;
    if (hits.length >= limit) return { hits, more: true };
    const conversationTitle = titles.get(record.conversationId) ?? DELETED_CONVERSATION_TITLE;
    hits.push(
      i < messageCount
        ? {
            kind: 'message',
            conversationId: record.conversationId,
            conversationTitle,
            snippet: record.content,
            messageId: record.id,
          }
        : {
            kind: 'parked',
            conversationId: record.conversationId,
            conversationTitle,
            snippet: record.content,
            parkedId: record.id,
          },
    );
  }
  return { hits, more: false };
}

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** The offset `count` characters before `index`, never splitting a surrogate pair. */
function stepBack(text: string, index: number, count: number): number {
  let i = index;
  for (let k = 0; k < count && i > 0; k++) {
    i--;
    if (i > 0 && isLow(text.charCodeAt(i)) && isHigh(text.charCodeAt(i - 1))) i--;
  }
  return i;
}

/** The offset `count` characters after `index`, never splitting a surrogate pair. */
function stepForward(text: string, index: number, count: number): number {
  let i = index;
  for (let k = 0; k < count && i < text.length; k++) {
    i += isHigh(text.charCodeAt(i)) && i + 1 < text.length && isLow(text.charCodeAt(i + 1)) ? 2 : 1;
  }
  return i;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * The part of `text` shown in a result: 40 characters either side of the first occurrence of
 * the trimmed query (without regard to case), with "…" where the text was cut; the first 80
 * characters when the query does not occur.
 */
export function cutSnippet(text: string, query: string): string {
  const needle = query.trim();
  // Found in the original text, so the offsets hold even where lower-casing changes lengths.
  const match = needle === '' ? null : new RegExp(escapeRegExp(needle), 'iu').exec(text);
  if (!match) return text.slice(0, stepForward(text, 0, SNIPPET_FALLBACK));
  const start = stepBack(text, match.index, SNIPPET_CONTEXT);
  const end = stepForward(text, match.index + match[0].length, SNIPPET_CONTEXT);
  return `${start > 0 ? '…' : ''}${text.slice(start, end)}${end < text.length ? '…' : ''}`;
}
