import type { Settings } from '../store';
import type { ToastType, WorkbenchState, WorkbenchStore } from '../workbench';
import { ACCOUNT_FIELDS, type AccountState, type AccountStore } from './accountStore';

/** The workbench state with the account's own fields beside it, as the account code reads them. */
export type AccountView = WorkbenchState & AccountState;

/** What the account feature needs of the workbench: its state, its loads, and its switch steps. */
export interface AccountWorkbench {
  getState(): AccountView;
  /** Account fields go to the account's store, everything else to the workbench. */
  setState(patch: Partial<AccountView>): void;
  subscribe(listener: (state: AccountView, previous: AccountView) => void): () => void;
  init(): Promise<void>;
  reloadAll(): Promise<void>;
  showToast(message: string, type?: ToastType): void;
  updateSettings(patch: Partial<Settings>): Promise<void>;
  /** True while a database switch runs; most actions stand still then. */
  isSwitching(): boolean;
  switchSteps: {
    /** Raises the switching flag (nested switches count). */
    enter(): void;
    leave(): void;
    /** Drops loads under way and empties the state for another database. */
    empty(): void;
    /** Lets pending draft saves and conversation changes finish against the old database. */
    settleWrites(): Promise<void>;
    /** Before loading the previous database again: drops loads under way and raises the epoch. */
    prepareRollback(): void;
    /** Puts the user's view back so that the next load keeps it, as a reload of `dbName`. */
    restoreView(view: Pick<WorkbenchState, 'activeId' | 'draft' | 'drafts'>, dbName: string): void;
  };
}

const isAccountField = (key: string): key is keyof AccountState =>
  (ACCOUNT_FIELDS as readonly string[]).includes(key);

/** The account feature's view of the page's workbench store and its own account store. */
export function accountWorkbench(store: WorkbenchStore, account: AccountStore): AccountWorkbench {
  const { machinery } = store;
  const view = (): AccountView => ({ ...store.getState(), ...account.getState() });
  const bumpLoads = () => {
    const gens = machinery.generations;
    for (const key of Object.keys(gens) as (keyof typeof gens)[]) gens[key] += 1;
  };
  return {
    getState: view,
    setState: (patch) => {
      const own: Partial<AccountState> = {};
      const rest: Partial<WorkbenchState> = {};
      for (const [key, value] of Object.entries(patch)) {
        if (isAccountField(key)) Object.assign(own, { [key]: value });
        else Object.assign(rest, { [key]: value });
      }
      if (Object.keys(rest).length > 0) store.api.setState(rest);
      if (Object.keys(own).length > 0) account.setState(own);
    },
    subscribe: (listener) => {
      let previous = view();
      const changed = () => {
        const next = view();
        const before = previous;
        previous = next;
        listener(next, before);
      };
      const offWorkbench = store.subscribe(changed);
      const offAccount = account.subscribe(changed);
      return () => {
        offWorkbench();
        offAccount();
      };
    },
    init: () => store.init(),
    reloadAll: () => store.reloadAll(),
    showToast: (message, type) => store.showToast(message, type),
    updateSettings: (patch) => store.updateSettings(patch),
    isSwitching: () => machinery.dbSwitchDepth > 0,
    switchSteps: {
      enter: () => {
        machinery.dbSwitchDepth += 1;
      },
      leave: () => {
        machinery.dbSwitchDepth -= 1;
      },
      // The workbench's own emptying: every feature hooked to the switch resets with it.
      empty: () => store.emptyForSwitch(),
      settleWrites: async () => {
        await machinery.drafts.flushDraftSave().catch(() => undefined);
        await machinery.conversationQueue.idle();
        machinery.drafts.cancelDraftSave();
      },
      prepareRollback: () => {
        bumpLoads();
        store.api.setState({ dbEpoch: store.getState().dbEpoch + 1 });
      },
      restoreView: (view, dbName) => {
        store.api.setState(view);
        machinery.lastLoadedDbName = dbName;
      },
    },
  };
}
