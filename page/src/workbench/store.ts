import { createStore, type StoreApi } from 'zustand/vanilla';
import { type ConversationActions, conversationActions } from './actions/conversations';
import { type InterfaceActions, interfaceActions } from './actions/interface';
import { type LibraryActions, libraryActions } from './actions/library';
import { type MessageActions, messageActions } from './actions/messages';
import { type ParkedActions, parkedActions } from './actions/parked';
import { type RecordedDraftActions, recordedDraftActions } from './actions/recordedDrafts';
import { type SearchActions, searchActions } from './actions/search';
import { type StartupActions, startupActions } from './actions/startup';
import type { Machinery, WorkbenchContext } from './context';
import { emptyForSwitch, switchWorkbenchDatabase } from './databaseSwitch';
import { DraftSaver } from './draftSave';
import { createWorkbenchHooks, type WorkbenchHooks } from './hooks';
import { followListHead } from './listHead';
import { RecordingGuard } from './recordingGuard';
import { SerialQueue } from './serialQueue';
import { initialWorkbenchState, type WorkbenchState } from './state';

export type WorkbenchActions = StartupActions &
  InterfaceActions &
  ConversationActions &
  SearchActions &
  MessageActions &
  ParkedActions &
  LibraryActions &
  RecordedDraftActions;

export interface WorkbenchStore extends WorkbenchActions {
  getState(): WorkbenchState;
  /** Called after every change with the new and the previous state. */
  subscribe(listener: (state: WorkbenchState, previous: WorkbenchState) => void): () => void;
  /** The underlying container, for React bindings. */
  readonly api: StoreApi<WorkbenchState>;
  readonly machinery: Machinery;
  /** Where features plug in; see `WorkbenchHookMap`. */
  readonly hooks: WorkbenchHooks;
  /** Runs a conversation change after every earlier one has finished. */
  runConversationMutation<T>(task: () => Promise<T>): Promise<T>;
  scheduleDraftSave(conversationId: string, text: string): void;
  flushDraftSave(): Promise<void>;
  cancelDraftSave(): void;
  /**
   * The first step of a database switch run from outside (the account's own switch): drops the
   * loads under way, empties the state under a new epoch and resets the hooked features.
   */
  emptyForSwitch(): void;
  /** After a failed draft write: later waits on the draft write queue succeed again. */
  forgetDraftSaveFailure(): void;
  /** True while a database switch runs; actions stand still then. */
  isSwitching(): boolean;
  /** Switches to the database of an account (null: no account) and loads it. */
  switchAccountDatabase(userId: string | null): Promise<boolean>;
  /** Writes down at once the head of the list that is waiting to be remembered (see listHead). */
  flushListHead(): void;
}

function newMachinery(): Machinery {
  return {
    dbSwitchDepth: 0,
    lastLoadedDbName: null,
    generations: {
      initGeneration: 0,
      selectionGeneration: 0,
      conversationListGeneration: 0,
      messagesGeneration: 0,
      parkedGeneration: 0,
      favoritesGeneration: 0,
    },
    conversationQueue: new SerialQueue(),
    drafts: new DraftSaver(),
    recording: new RecordingGuard(),
    nextToastId: 1,
    firstLoadDone: false,
    listPartial: false,
    wholeList: Promise.resolve(),
  };
}

export function createWorkbenchStore(): WorkbenchStore {
  const api = createStore<WorkbenchState>()(() => initialWorkbenchState());
  const machinery = newMachinery();
  const hooks = createWorkbenchHooks();
  const store = {} as WorkbenchStore;
  const ctx: WorkbenchContext<WorkbenchStore> = { api, machinery, hooks, store };

  Object.assign(
    store,
    startupActions(ctx),
    interfaceActions(ctx),
    conversationActions(ctx),
    searchActions(ctx),
    messageActions(ctx),
    parkedActions(ctx),
    libraryActions(ctx),
    recordedDraftActions(ctx),
    {
      api,
      machinery,
      hooks,
      getState: () => api.getState(),
      subscribe: (listener: (state: WorkbenchState, previous: WorkbenchState) => void) =>
        api.subscribe(listener),
      runConversationMutation: <T>(task: () => Promise<T>) => machinery.conversationQueue.run(task),
      scheduleDraftSave: (id: string, text: string) => machinery.drafts.scheduleDraftSave(id, text),
      flushDraftSave: () => machinery.drafts.flushDraftSave(),
      cancelDraftSave: () => machinery.drafts.cancelDraftSave(),
      emptyForSwitch: () => emptyForSwitch(ctx),
      forgetDraftSaveFailure: () => machinery.drafts.forgetFailure(),
      isSwitching: () => machinery.dbSwitchDepth > 0,
      switchAccountDatabase: (userId: string | null) =>
        switchWorkbenchDatabase(ctx, userId, () => store.init()),
      flushListHead: followListHead(ctx),
    },
  );
  return store;
}
