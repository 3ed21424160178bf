import fuzzysort from 'fuzzysort';
import type { Conversation, Favorite, FixedVersion, ParkedItem } from '../store';

export type PickerKind = 'favorite' | 'fixed' | 'parked' | 'conversation' | 'action';

/** One thing the picker can act on. */
export interface PickerEntry {
  /** Unique across kinds: `<kind>:<id>`. */
  key: string;
  kind: PickerKind;
  id: string;
  /** Shown in the list and matched first. */
  name: string;
  /** Matched after the name: the head of a body, or a conversation's tags. */
  text: string;
  /** Shown beside the list while the entry is highlighted. */
  preview: string;
  /** Marked favourites and fixed contents go through the fill-in form. */
  template?: boolean;
}

/** A program action the picker offers by its visible name. */
export interface PickerAction {
  id: string;
  name: string;
  description: string;
}

export interface PickerSources {
  favorites: readonly Favorite[];
  fixedVersions: readonly FixedVersion[];
  parked: readonly ParkedItem[];
  conversations: readonly Conversation[];
  actions: readonly PickerAction[];
}

/** Only the head of a long body is matched: what a user types to find it is near the top. */
const MATCHED_BODY = 100;

function firstLine(text: string): string {
  const line = text.split('\n', 8).find((l) => l.trim() !== '') ?? '';
  return line.trim().slice(0, 140);
}

function bodyEntry(
  kind: PickerKind,
  id: string,
  title: string,
  content: string,
  template?: boolean,
): PickerEntry {
  return {
    key: `${kind}:${id}`,
    kind,
    id,
    name: title.trim() || firstLine(content) || '（空）',
    text: content.slice(0, MATCHED_BODY),
    preview: content,
    template: template === true,
  };
}

export interface PickerIndex {
  entries: PickerEntry[];
  snapshot: ReturnType<typeof fuzzysort.snapshot<PickerEntry>>;
}

/**
 * Everything the picker offers, in its resting order (what shows before anything is typed), with
 * the matcher's snapshot taken once: the lists change far less often than the query does.
 */
export function buildPickerIndex(sources: PickerSources): PickerIndex {
  const entries: PickerEntry[] = [];
  for (const p of sources.parked) entries.push(bodyEntry('parked', p.id, p.title, p.content));
  for (const f of sources.favorites)
    entries.push(bodyEntry('favorite', f.id, f.title, f.content, f.template));
  for (const f of sources.fixedVersions)
    entries.push(bodyEntry('fixed', f.id, f.name, f.content, f.template));
  for (const a of sources.actions) {
    entries.push({
      key: `action:${a.id}`,
      kind: 'action',
      id: a.id,
      name: a.name,
      text: '',
      preview: a.description,
    });
  }
  for (const c of sources.conversations) {
    if (c.archived) continue;
    const tags = c.tags.join(' ');
    entries.push({
      key: `conversation:${c.id}`,
      kind: 'conversation',
      id: c.id,
      name: c.title.trim() || '新对话',
      text: tags,
      preview: tags ? `标签：${c.tags.join('、')}` : '',
    });
  }
  return { entries, snapshot: fuzzysort.snapshot(entries, { keys: ['name', 'text'] }) };
}

/** How many entries the list shows at most. */
export const PICKER_LIMIT = 40;

/** One ranked entry, with the positions in its name that the query matched. */
export interface RankedEntry {
  entry: PickerEntry;
  nameMatches: readonly number[];
}

/**
 * The entries for a query, best first. Blank: the resting order. Otherwise a fuzzy match over
 * names and text; a match in the name counts for more than one in the body or the tags.
 */
export function rankPicker(index: PickerIndex, query: string, limit = PICKER_LIMIT): RankedEntry[] {
  if (query.trim() === '') {
    return index.entries.slice(0, limit).map((entry) => ({ entry, nameMatches: [] }));
  }
  const results = fuzzysort.go(query, index.snapshot, {
    limit,
    threshold: 0,
    scoreFn: (r) => r.score * ((r[0]?.score ?? 0) > 0 ? 1 : 0.75),
  });
  return results.map((r) => ({ entry: r.obj, nameMatches: r[0]?.indexes ?? [] }));
}

/**
 * Runs a few throw-away queries over a new index. The matcher prepares each target and the engine
 * compiles its paths on first use; done here, after the picker has drawn, that cost does not fall
 * on one of the user's keystrokes.
 */
export function warmPickerIndex(index: PickerIndex): void {
  for (const query of ['e', 'ab c', '对话']) rankPicker(index, query);
}
