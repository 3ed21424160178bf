import { listenForRemoteActions, type RemoteAction } from '../host/remoteActions';
import type { WorkbenchStore } from '../workbench';

/**
 * What an action from outside needs from parts above the workbench. A slot is filled by whoever
 * can do the job: the quick picker by its feature, the search box by the interface while the
 * workbench is on screen.
 */
export interface RemoteActionSlots {
  /** Opens the quick picker. */
  picker: () => void;
  /** Shows the search box, focused with its text selected, as the search key does. */
  showSearch: () => void;
}

export type RemoteActionSlotName = keyof RemoteActionSlots;

export interface RemoteActions {
  /** Fills a slot; returns its emptying. A call that found the slot empty runs right after. */
  fill<K extends RemoteActionSlotName>(name: K, handler: RemoteActionSlots[K]): () => void;
  /** Stops listening and drops what is queued. */
  dispose(): void;
}

/** While a database switch runs the workbench refuses actions; a queued one is tried again. */
const SWITCH_RETRY_MS = 50;

/**
 * Listens for actions from outside and runs them on the workbench: "new" starts a conversation
 * (whose composer takes the focus), "search" searches for the text, "picker" opens the quick
 * picker. An action that arrives before the workbench has loaded, or while it switches
 * databases, waits and runs once it is ready, in the order they came.
 */
export function createRemoteActions(workbench: WorkbenchStore, win: Window = window): RemoteActions {
  const slots: Partial<RemoteActionSlots> = {};
  // Slots called while empty; each runs once when filled.
  const wanted = new Set<RemoteActionSlotName>();
  const queue: RemoteAction[] = [];
  let retry: ReturnType<typeof setTimeout> | undefined;

  function callSlot(name: RemoteActionSlotName): void {
    const handler = slots[name];
    if (handler) {
      handler();
      return;
    }
    wanted.add(name);
    console.info(`[remote] nothing handles "${name}" yet; it runs once something does`);
  }

  function run({ action, text }: RemoteAction): void {
    switch (action) {
      case 'new':
        void workbench.createConversation();
        return;
      case 'search':
        workbench.setSearch(text);
        callSlot('showSearch');
        return;
      case 'picker':
        callSlot('picker');
        return;
      default:
        console.warn(`[remote] unknown action "${action}"`);
    }
  }

  function drain(): void {
    if (queue.length === 0 || !workbench.getState().ready) return;
    if (workbench.isSwitching()) {
      retry ??= setTimeout(() => {
        retry = undefined;
        drain();
      }, SWITCH_RETRY_MS);
      return;
    }
    for (const request of queue.splice(0)) run(request);
  }

  const stopListening = listenForRemoteActions((request) => {
    queue.push(request);
    drain();
  }, win);
  const unsubscribe = workbench.subscribe((state, previous) => {
    if (state.ready && !previous.ready) drain();
  });

  return {
    fill(name, handler) {
      slots[name] = handler;
      // After the filler's own step (a component's commit), which may not draw again inside it.
      if (wanted.delete(name)) queueMicrotask(() => slots[name]?.());
      return () => {
        if (slots[name] === handler) delete slots[name];
      };
    },
    dispose() {
      stopListening();
      unsubscribe();
      clearTimeout(retry);
      queue.length = 0;
    },
  };
}
