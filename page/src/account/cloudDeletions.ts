import { getState, type WorkbenchContext } from '../workbench/context';

/**
 * Sends the conversations deleted on this device to the account service, so that the cloud
 * copies go too. Without a signed-in account there is nothing to delete in the cloud and the
 * call returns at once.
 *
 * Cloud sync does not exist yet, so a signed-in account is never reached in practice. The
 * conversation tombstones stay without `cloudDeleted`, which is exactly what the batched cloud
 * deletion will pick up once it lands here (with its "本地及云端内容已永久删除" toast when
 * `notify` is set).
 */
export async function flushConversationDeletions(ctx: WorkbenchContext, notify = false): Promise<void> {
  if (getState(ctx).accountStatus !== 'authed') return;
  void notify;
}
