import type { WorkbenchStore } from '../workbench';
import { type AccountActions, createAccountClient } from './accountClient';
import { type AccountStore, createAccountStore } from './accountStore';
import { type CloudSyncActions, createCloudSync } from './cloudSync';
import { type DataJobs, inThreadDataJobs } from './dataWork';
import { accountWorkbench } from './workbenchPort';

export type AccountFeature = AccountActions &
  CloudSyncActions & {
    /** The account and sync fields the interface shows. */
    readonly store: AccountStore;
    /** True while a signed-in account holds cloud copies of the conversations. */
    hasCloudCopies(): boolean;
  };

/**
 * The account client and cloud sync on top of a workbench. `cancelPolish` stops a running AI
 * polish request when another account's database is about to show.
 */
export function createAccountFeature(
  store: WorkbenchStore,
  options: { cancelPolish?: () => void; jobs?: DataJobs } = {},
): AccountFeature {
  const accountStore = createAccountStore();
  const wb = accountWorkbench(store, accountStore);
  const sync = createCloudSync(wb, options.jobs ?? inThreadDataJobs());
  const account = createAccountClient(wb, {
    cloudPull: () => sync.cloudPull(),
    onSwitchStart: () => {
      options.cancelPolish?.();
      sync.cancelPendingPush();
    },
  });
  return {
    ...account,
    ...sync,
    store: accountStore,
    hasCloudCopies: () => accountStore.getState().accountStatus === 'authed',
  };
}
