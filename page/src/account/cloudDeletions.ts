import { getState, type WorkbenchContext } from '../workbench/context';

/**
 * Sends the conversations deleted on this device to the account service, so that the cloud
 * copies go too. Without a signed-in account there is nothing to delete in the cloud and the
 * call returns at once.
 *
 * The batched cloud deletion itself comes with cloud sync; until then no account can be signed
 * in, so this always returns at once. Nothing is lost meanwhile: the conversation tombstones stay
 * without `cloudDeleted`, which is exactly what that deletion will pick up (and, with the notify flag,
 * report with its toasts).
 */
export async function flushConversationDeletions(ctx: WorkbenchContext, _notify = false): Promise<void> {
  if (getState(ctx).accountStatus !== 'authed') return;
}
