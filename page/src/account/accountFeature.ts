import type { WorkbenchStore } from '../workbench';
import { type AccountActions, createAccountClient } from './accountClient';
import { type CloudSyncActions, createCloudSync } from './cloudSync';
import { accountWorkbench } from './workbenchPort';

export type AccountFeature = AccountActions & CloudSyncActions;

/**
 * The account client and cloud sync on top of a workbench. `cancelPolish` stops a running AI
 * polish request when another account's database is about to show.
 */
export function createAccountFeature(
  store: WorkbenchStore,
  options: { cancelPolish?: () => void } = {},
): AccountFeature {
  const wb = accountWorkbench(store);
  const sync = createCloudSync(wb);
  const account = createAccountClient(wb, {
    cloudPull: () => sync.cloudPull(),
    onSwitchStart: () => {
      options.cancelPolish?.();
      sync.cancelPendingPush();
    },
  });
  return { ...account, ...sync };
}
