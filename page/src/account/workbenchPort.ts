import type { Settings } from '../store';
import { DEFAULT_SETTINGS } from '../store';
import type { ToastType, WorkbenchState, WorkbenchStore } from '../workbench';

/** What the account feature needs of the workbench: its state, its loads, and its switch steps. */
export interface AccountWorkbench {
  getState(): WorkbenchState;
  setState(patch: Partial<WorkbenchState>): void;
  subscribe(listener: (state: WorkbenchState, previous: WorkbenchState) => void): () => void;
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

/** The account feature's view of the page's workbench store. */
export function accountWorkbench(store: WorkbenchStore): AccountWorkbench {
  const { machinery } = store;
  const bumpLoads = () => {
    const gens = machinery.generations;
    for (const key of Object.keys(gens) as (keyof typeof gens)[]) gens[key] += 1;
  };
  return {
    getState: () => store.getState(),
    setState: (patch) => store.api.setState(patch),
    subscribe: (listener) => store.subscribe(listener),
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
      empty: () => {
        bumpLoads();
        machinery.lastLoadedDbName = null;
        const state = store.getState();
        store.api.setState({
          dbEpoch: state.dbEpoch + 1,
          ready: false,
          conversations: [],
          messages: [],
          parked: [],
          fixedVersions: [],
          favorites: [],
          settings: { ...DEFAULT_SETTINGS },
          activeId: null,
          draft: '',
          drafts: {},
          highlightMessageId: null,
          highlightQuery: '',
          pendingScroll: null,
          syncStatus: 'idle',
        });
      },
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
