import { flushAllPending } from './pendingWrites';

/**
 * Reloads the page once every held-back write (the draft above all) has reached the database,
 * so nothing typed is lost to the reload.
 */
export async function reloadAfterPendingWrites(): Promise<void> {
  await flushAllPending();
  window.location.reload();
}
