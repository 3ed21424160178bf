/**
 * Runs tasks one after another: each starts when the previous one has finished, whatever
 * its outcome. Each caller receives its own task's outcome.
 */
export class SerialQueue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.tail.then(task, task);
    this.tail = result.catch(() => undefined);
    return result;
  }

  /** Completes when every task queued so far has finished; never fails. */
  idle(): Promise<void> {
    return this.tail.then(() => undefined);
  }
}
