import { createStore, type StoreApi } from 'zustand/vanilla';
import type { AccountUser } from './accountClient';

export type AccountStatus = 'loading' | 'anonymous' | 'authed';
export type SyncStatus = 'idle' | 'syncing' | 'synced' | 'error';

/** Account and sync status beside the workbench state; never stored. */
export interface AccountState {
  accountUser: AccountUser | null;
  accountStatus: AccountStatus;
  accountStorageError: string | null;
  accountDisplayNameUpdating: boolean;
  syncVer: number;
  syncStatus: SyncStatus;
  /** When a pull or push last ended well on this page; null before the first. */
  lastSyncedAt: number | null;
}

export type AccountStore = StoreApi<AccountState>;

export function initialAccountState(): AccountState {
  return {
    accountUser: null,
    accountStatus: 'loading',
    accountStorageError: null,
    accountDisplayNameUpdating: false,
    syncVer: 0,
    syncStatus: 'idle',
    lastSyncedAt: null,
  };
}

export const ACCOUNT_FIELDS = Object.keys(initialAccountState()) as readonly (keyof AccountState)[];

export function createAccountStore(): AccountStore {
  return createStore<AccountState>()(initialAccountState);
}
