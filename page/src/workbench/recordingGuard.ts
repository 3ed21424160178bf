/**
 * The conversations with a send, a park or a "转为发送" under way. A second press for the same
 * conversation while the first still runs (a double click, a held shortcut's repeat) is ignored,
 * so one press records one message or one parked draft.
 */
export class RecordingGuard {
  private readonly busy = new Set<string>();

  /** Runs `task` unless one already runs for the conversation; the mark is taken before any wait. */
  async once(conversationId: string, task: () => Promise<void>): Promise<void> {
    if (this.busy.has(conversationId)) return;
    this.busy.add(conversationId);
    try {
      await task();
    } finally {
      this.busy.delete(conversationId);
    }
  }
}
