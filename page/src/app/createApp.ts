import { type AccountFeature, createAccountFeature } from '../account/accountFeature';
import { type BackupFeature, createBackupFeature } from '../account/backup';
import { createDataWork } from '../account/dataWork';
import { flushMirrorWrites, mirrorChanges, setMirrorSource } from '../host/mirror';
import { registerPendingFlush } from '../host/pendingWrites';
import { isDesktop } from '../host/runtime';
import { createPolishFeature, type PolishFeature } from '../polish/polishFeature';
import { currentDatabaseName, subscribeToChanges } from '../store';
import { createWorkbenchStore, type WorkbenchStore } from '../workbench';
import { readMirrorSnapshot } from './mirrorSource';

/** The page: the workbench with the features plugged in. */
export interface App {
  readonly workbench: WorkbenchStore;
  readonly polish: PolishFeature;
  readonly account: AccountFeature;
  /** Export of the whole library as a file, and import of a backup file. */
  readonly backup: BackupFeature;
  /** Loads the library, then checks the account; later calls do nothing. */
  start(): void;
  /** Unplugs what listens outside the app (the mirror); for tests. */
  dispose(): void;
}

/**
 * Builds the workbench, creates the features on top of it and plugs them in. The only place
 * that knows the workbench and every feature at once.
 */
export function createApp(): App {
  const workbench = createWorkbenchStore();
  // A polish session belongs to the account it started in; the account's store says which that is.
  const polish = createPolishFeature(workbench, {
    accountUserId: () => account.store.getState().accountUser?.id ?? null,
  });
  // One worker for the whole-library jobs (sync, export, import), so typing never waits behind them.
  const jobs = createDataWork();
  const account = createAccountFeature(workbench, { jobs });
  const backup = createBackupFeature(workbench, jobs);
  const { hooks } = workbench;
  const unplug: (() => void)[] = [];

  unplug.push(
    hooks.on('afterFirstLoad', () => account.installSyncObserver()),
    // The polish session (with its running request) and the sync status belong to the database
    // being left.
    hooks.on('databaseSwitching', () => {
      polish.endForSwitch();
      account.store.setState({ syncStatus: 'idle', lastSyncedAt: null });
    }),
    hooks.on('hasRemoteCopies', () => account.hasCloudCopies()),
    hooks.on('conversationsDeleted', () => {
      account.flushConversationDeletions(true).catch(() => undefined);
    }),
    registerPendingFlush(() => workbench.flushDraftSave()),
    registerPendingFlush(() => {
      workbench.flushListHead();
      return undefined;
    }),
  );

  // Only the desktop keeps mirror files; elsewhere nobody listens and writes cost nothing extra.
  if (isDesktop()) {
    unplug.push(
      setMirrorSource(readMirrorSnapshot),
      subscribeToChanges((batch) => mirrorChanges(batch, currentDatabaseName())),
      // A change made just before the window closes still reaches its file.
      registerPendingFlush(flushMirrorWrites),
    );
  }

  let started = false;
  return {
    workbench,
    polish,
    account,
    backup,
    start() {
      if (started) return;
      started = true;
      // The last library shows first; the account check may move to another one afterwards.
      workbench
        .init()
        .catch((error) => console.error('[workbench] start-up failed', error))
        .then(() => account.initAccount())
        .catch((error) => console.error('[account] start-up failed', error));
    },
    dispose() {
      for (const off of unplug.splice(0)) off();
    },
  };
}
