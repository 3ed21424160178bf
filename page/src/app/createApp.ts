import { type AccountFeature, createAccountFeature } from '../account/accountFeature';
import { type BackupFeature, createBackupFeature } from '../account/backup';
import { createDataWork } from '../account/dataWork';
import { createLibraryCopyOffer, type LibraryCopyOffer } from '../account/libraryCopy';
import { flushMirrorWrites, mirrorChanges, setMirrorSource } from '../host/mirror';
import { registerPendingFlush } from '../host/pendingWrites';
import { isDesktop } from '../host/runtime';
import { createPickerFeature, type PickerFeature, plugQuickPicker } from '../picker/pickerFeature';
import { createPolishFeature, type PolishFeature } from '../polish/polishFeature';
import { currentDatabaseName, subscribeToChanges } from '../store';
import { createTemplateFeature, type TemplateFeature } from '../templates/templateFeature';
import { createWorkbenchStore, type WorkbenchStore } from '../workbench';
import { readMirrorSnapshot } from './mirrorSource';
import { createRemoteActions, type RemoteActions } from './remoteActions';

/** The page: the workbench with the features plugged in. */
export interface App {
  readonly workbench: WorkbenchStore;
  readonly polish: PolishFeature;
  readonly account: AccountFeature;
  /** Export of the whole library as a file, and import of a backup file. */
  readonly backup: BackupFeature;
  /** Actions asked for from outside the page (a later start of the desktop program). */
  readonly remote: RemoteActions;
  /** After signing in to an empty account: the question of bringing this device's library along. */
  readonly libraryCopy: LibraryCopyOffer;
  /** Favourites and fixed contents marked as templates: the fill-in form and the insert action. */
  readonly templates: TemplateFeature;
  /** The quick picker over favourites, fixed contents, parked drafts, conversations and actions. */
  readonly picker: PickerFeature;
  /** Opens the quick picker (its shortcut, and the desktop host asking for it). */
  openPicker(): void;
  /** Loads the library, then checks the account; later calls do nothing. */
  start(): void;
  /** Unplugs what listens outside the app (the mirror); for tests. */
  dispose(): void;
}

/** Raised on the window by whoever wants the picker open from outside the page's own keys. */
export const PICKER_REQUEST_EVENT = 'kesto:picker-request';

function listenForPickerRequests(open: () => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  window.addEventListener(PICKER_REQUEST_EVENT, open);
  return () => window.removeEventListener(PICKER_REQUEST_EVENT, open);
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
  // Listening from the start: the host hands over an action as soon as the page has loaded.
  const remote = createRemoteActions(workbench);
  const libraryCopy = createLibraryCopyOffer(workbench, account.store);
  const templates = createTemplateFeature(workbench);
  const picker = createPickerFeature(workbench, { insertFavorite: (id) => templates.insertFavorite(id) });
  const openPicker = () => picker.openQuickPicker();
  const { hooks } = workbench;
  const unplug: (() => void)[] = [];

  unplug.push(
    hooks.on('afterFirstLoad', () => account.installSyncObserver()),
    // The page reloaded because an AI service origin was allowed or removed: say which.
    hooks.on('afterFirstLoad', () => {
      const note = polish.origins.takeNote();
      if (note) workbench.showToast(note, 'success');
    }),
    // The polish session (with its running request) and the sync status belong to the database
    // being left.
    hooks.on('databaseSwitching', () => {
      polish.endForSwitch();
      templates.endForSwitch();
      backup.endForSwitch();
      account.store.setState({ syncStatus: 'idle', lastSyncedAt: null });
    }),
    hooks.on('hasRemoteCopies', () => account.hasCloudCopies()),
    hooks.on('conversationsDeleted', () => {
      account.flushConversationDeletions(true).catch(() => undefined);
    }),
    () => remote.dispose(),
    libraryCopy.dispose,
    plugQuickPicker(picker),
    listenForPickerRequests(openPicker),
    // `kesto --picker` from a later start of the desktop program.
    remote.fill('picker', openPicker),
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
    remote,
    libraryCopy,
    templates,
    picker,
    openPicker,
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
