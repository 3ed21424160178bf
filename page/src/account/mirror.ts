import { isDesktop } from '../host/runtime';

/**
 * Asks for a conversation's mirror file to be rewritten shortly. Only the desktop keeps mirror
 * files; everywhere else, and for an empty id, this does nothing.
 */
export function scheduleMirrorWrite(conversationId: string): void {
  if (!isDesktop() || !conversationId) return;
  // The debounced file write lands with the mirror feature; until then desktop requests are dropped.
}

/** Removes a conversation's mirror file. Does nothing outside the desktop or for an empty id. */
export function deleteMirrorFile(conversationId: string): void {
  if (!isDesktop() || !conversationId) return;
  // The host call lands with the mirror feature; until then desktop requests are dropped.
}
