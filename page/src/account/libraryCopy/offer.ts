import { createStore, type StoreApi } from 'zustand/vanilla';
import { currentDatabase, currentDatabaseName, databaseNameFor } from '../../store';
import type { WorkbenchStore } from '../../workbench';
import type { AccountStore } from '../accountStore';
import { libraryCopyAnswer, rememberLibraryCopyAnswer } from './answers';
import { copyLibraryInto, countAnonymousConversations, openAnonymousLibrary } from './copyLibrary';

export const LIBRARY_COPY_FAILED = '带入失败，请重试';

export interface LibraryCopyState {
  /** The open question: the account it is for and how many conversations the device holds. */
  offer: { centralUserId: string; conversations: number } | null;
  copying: boolean;
  error: string | null;
}

export interface LibraryCopyOffer {
  readonly store: StoreApi<LibraryCopyState>;
  /** Copies the device's library into the account, reloads it and closes the question. */
  accept(): Promise<void>;
  /** Closes the question for good for this account on this device. */
  decline(): void;
  /** Settles once the look at the latest sign-in has decided whether to ask. */
  checking(): Promise<void>;
  /** Stops watching sign-ins; for tests and the app's dispose. */
  dispose(): void;
}

type Workbench = Pick<WorkbenchStore, 'getState' | 'reloadAll' | 'showToast' | 'isSwitching'>;

/**
 * Asks once per account, right after signing in to an account whose library is still empty,
 * whether to bring a copy of the library this device kept while signed out. The signed-out
 * library itself is only ever read.
 */
export function createLibraryCopyOffer(workbench: Workbench, account: AccountStore): LibraryCopyOffer {
  const store = createStore<LibraryCopyState>()(() => ({ offer: null, copying: false, error: null }));

  /** The workbench still shows this account's own library, loaded and settled. */
  const shows = (centralUserId: string): boolean => {
    const { accountStatus, accountUser } = account.getState();
    return (
      accountStatus === 'authed' &&
      accountUser?.centralUserId === centralUserId &&
      workbench.getState().ready &&
      !workbench.isSwitching() &&
      currentDatabaseName() === databaseNameFor(centralUserId)
    );
  };

  /** A pull started with the sign-in may fill the library from the cloud; it decides first. */
  const pullSettled = async (): Promise<void> => {
    await Promise.resolve();
    if (account.getState().syncStatus !== 'syncing') return;
    await new Promise<void>((resolve) => {
      const off = account.subscribe((state) => {
        if (state.syncStatus === 'syncing') return;
        off();
        resolve();
      });
    });
  };

  const isEmpty = () => workbench.getState().conversations.length === 0;

  async function consider(centralUserId: string): Promise<void> {
    if (libraryCopyAnswer(centralUserId)) return;
    await pullSettled();
    if (!shows(centralUserId) || !isEmpty()) return;
    const conversations = await countAnonymousConversations();
    if (conversations === 0 || !shows(centralUserId) || !isEmpty()) return;
    store.setState({ offer: { centralUserId, conversations }, copying: false, error: null });
  }

  let lastCheck: Promise<void> = Promise.resolve();
  const offAccount = account.subscribe((state, previous) => {
    const user = state.accountStatus === 'authed' ? state.accountUser : null;
    const before = previous.accountStatus === 'authed' ? previous.accountUser : null;
    const { offer } = store.getState();
    // Another account or none: the question was about an account no longer shown.
    if (offer && user?.centralUserId !== offer.centralUserId) {
      store.setState({ offer: null, copying: false, error: null });
    }
    if (user && user.centralUserId !== before?.centralUserId) {
      lastCheck = consider(user.centralUserId).catch((error) =>
        console.error('[account] library copy check failed', error),
      );
    }
  });

  async function accept(): Promise<void> {
    const { offer, copying } = store.getState();
    if (!offer || copying || !shows(offer.centralUserId)) return;
    const into = currentDatabase();
    const epoch = workbench.getState().dbEpoch;
    const stillOpen = () => store.getState().offer === offer;
    store.setState({ copying: true, error: null });
    try {
      const from = await openAnonymousLibrary();
      if (!from) throw new Error('no signed-out library on this device');
      let copied: Awaited<ReturnType<typeof copyLibraryInto>>;
      try {
        copied = await copyLibraryInto(from, into);
      } finally {
        from.close({ disableAutoOpen: true });
      }
      rememberLibraryCopyAnswer(offer.centralUserId, 'accepted');
      if (stillOpen()) store.setState({ offer: null, copying: false });
      // The reload is the change that schedules the push when sync is on.
      if (
        shows(offer.centralUserId) &&
        workbench.getState().dbEpoch === epoch &&
        currentDatabase() === into
      ) {
        await workbench.reloadAll();
        workbench.showToast(`已带入 ${copied.conversations} 个对话`, 'success');
      }
    } catch (error) {
      console.error('[account] library copy failed', error);
      if (stillOpen()) store.setState({ copying: false, error: LIBRARY_COPY_FAILED });
    }
  }

  function decline(): void {
    const { offer, copying } = store.getState();
    if (!offer || copying) return;
    rememberLibraryCopyAnswer(offer.centralUserId, 'declined');
    store.setState({ offer: null, error: null });
  }

  return { store, accept, decline, checking: () => lastCheck, dispose: offAccount };
}
