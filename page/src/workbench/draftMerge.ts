import type { Conversation } from '../store';

/** The in-memory draft of a conversation: the composer's text for the active one. */
export function draftOf(
  state: { activeId: string | null; draft: string; drafts: Record<string, string> },
  id: string,
): string | undefined {
  return id === state.activeId ? state.draft : state.drafts[id];
}

/**
 * Builds the in-memory drafts for a freshly read conversation list without losing typing
 * that is newer than the stored records: the active draft, drafts changed since `earlier`
 * was taken, and drafts whose save is still on its way all keep their in-memory text.
 */
export function mergeDrafts(
  conversations: readonly Conversation[],
  state: { activeId: string | null; draft: string; drafts: Record<string, string> },
  earlier: Record<string, string>,
  pendingIds: ReadonlySet<string>,
): Record<string, string> {
  const merged: Record<string, string> = {};
  for (const conversation of conversations) {
    const id = conversation.id;
    if (id === state.activeId) {
      merged[id] = state.draft;
    } else if (state.drafts[id] !== earlier[id] || pendingIds.has(id)) {
      merged[id] = state.drafts[id] ?? conversation.draft ?? '';
    } else {
      merged[id] = conversation.draft ?? '';
    }
  }
  return merged;
}
