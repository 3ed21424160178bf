import { createConversationMirror, type MirrorSource } from './conversationMirror';

export type { MirrorSnapshot, MirrorSource } from './conversationMirror';

let source: MirrorSource = async () => undefined;

// The page's one mirror: its pending-write table holds at most one timer per conversation.
const mirror = createConversationMirror((conversationId) => source(conversationId));

/**
 * Gives the mirror its way of reading a conversation from the current database; until then
 * writes find nothing to write. Answers the removal.
 */
export function setMirrorSource(next: MirrorSource): () => void {
  source = next;
  return () => {
    if (source === next) source = async () => undefined;
  };
}

/**
 * Asks for a conversation's mirror file to be rewritten 400 ms after the last request for it.
 * Only the desktop keeps mirror files; everywhere else, and for an empty id, this does nothing.
 */
export function scheduleMirrorWrite(conversationId: string): void {
  mirror.scheduleMirrorWrite(conversationId);
}

/**
 * Cancels a pending write and removes the conversation's file at once. Does nothing outside the
 * desktop or for an empty id.
 */
export function deleteMirrorFile(conversationId: string): void {
  mirror.deleteMirrorFile(conversationId);
}

/** Writes every pending file now, for a page about to close. */
export function flushMirrorWrites(): Promise<void> {
  return mirror.flushMirrorWrites();
}

/** One committed write as the mirror reads it (the store's change batches have this shape). */
export interface MirrorChangeBatch {
  database: string;
  /** Set for bulk writes (a cloud merge, a backup import); those leave the files alone. */
  origin: string | null;
  changes: readonly {
    table: string;
    id: string;
    kind: 'put' | 'delete';
    conversationId?: string;
    fields?: readonly string[];
  }[];
}

export interface MirrorOperations {
  writes: string[];
  deletes: string[];
}

/**
 * Which files a committed write rewrites or removes. A conversation's own record counts only when
 * it was created, deleted or changed through a stamped update: saving a draft and moving it in
 * the list change no stamp and no file. Its messages and parked items always count. A deletion
 * removes a file only from the current database; a write is rewritten from whatever is current
 * when its timer fires.
 */
export function mirrorOperations(batch: MirrorChangeBatch, currentDatabase: string): MirrorOperations {
  const writes = new Set<string>();
  const deletes = new Set<string>();
  if (batch.origin !== null) return { writes: [], deletes: [] };
  for (const change of batch.changes) {
    if (change.table === 'conversations') {
      if (change.kind === 'delete') deletes.add(change.id);
      else if (!change.fields || change.fields.includes('updatedAt')) writes.add(change.id);
    } else if ((change.table === 'messages' || change.table === 'parkedItems') && change.conversationId) {
      writes.add(change.conversationId);
    }
  }
  for (const id of deletes) writes.delete(id);
  return {
    writes: [...writes],
    deletes: batch.database === currentDatabase ? [...deletes] : [],
  };
}

/** Applies a committed write to the mirror files. */
export function mirrorChanges(batch: MirrorChangeBatch, currentDatabase: string): void {
  const { writes, deletes } = mirrorOperations(batch, currentDatabase);
  for (const id of deletes) deleteMirrorFile(id);
  for (const id of writes) scheduleMirrorWrite(id);
}
