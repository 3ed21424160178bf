import type { KestoDatabase } from '../store';
import { conversationRepo, currentDatabase } from '../store';

export const DRAFT_SAVE_DELAY_MS = 400;

interface PendingSave {
  conversationId: string;
  text: string;
  db: KestoDatabase;
  revision: number;
}

/**
 * Keeps every keystroke of the composer out of the database until typing pauses, while
 * making sure the last text always reaches the database of the conversation it was typed in.
 * Writes run one at a time in the order they were taken.
 */
export class DraftSaver {
  private pending: PendingSave | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private revision = 0;
  private readonly revisions = new Map<KestoDatabase, Map<string, number>>();
  private tail: Promise<void> = Promise.resolve();

  scheduleDraftSave(conversationId: string, text: string): void {
    const db = currentDatabase();
    const revision = ++this.revision;
    this.revisionMap(db).set(conversationId, revision);
    this.pending = { conversationId, text, db, revision };
    this.stopTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flushDraftSave().catch(() => undefined);
    }, DRAFT_SAVE_DELAY_MS);
  }

  /** Writes the pending save now. The result completes when every queued write has finished and fails if the last one failed. */
  flushDraftSave(): Promise<void> {
    this.stopTimer();
    const save = this.pending;
    if (save) {
      this.pending = null;
      this.tail = this.tail
        .catch(() => undefined)
        .then(() => conversationRepo.saveDraft(save.conversationId, save.text, save.db))
        .then(() => {
          const map = this.revisions.get(save.db);
          if (map?.get(save.conversationId) === save.revision) map.delete(save.conversationId);
        });
      // Nobody may be listening; a failure surfaces only to callers that wait on the queue.
      this.tail.catch(() => undefined);
    }
    return this.tail;
  }

  /** Drops the pending save. Its revision entry stays until an action clears it. */
  cancelDraftSave(): void {
    this.stopTimer();
    this.pending = null;
  }

  /** Completes when every queued write has finished, whatever their outcome. */
  idle(): Promise<void> {
    return this.tail.catch(() => undefined);
  }

  /** Lets later waits on the queue succeed again after a failed write; the writes themselves always run. */
  forgetFailure(): void {
    this.tail = this.tail.catch(() => undefined);
  }

  hasPendingSave(): boolean {
    return this.pending !== null;
  }

  /** Conversations of a database whose newest draft has not been written yet. */
  pendingConversationIds(db: KestoDatabase): ReadonlySet<string> {
    return new Set(this.revisions.get(db)?.keys() ?? []);
  }

  clearRevision(db: KestoDatabase, conversationId: string): void {
    this.revisions.get(db)?.delete(conversationId);
  }

  private revisionMap(db: KestoDatabase): Map<string, number> {
    let map = this.revisions.get(db);
    if (!map) {
      map = new Map();
      this.revisions.set(db, map);
    }
    return map;
  }

  private stopTimer(): void {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
  }
}
