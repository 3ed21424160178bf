import type { FixedVersion } from '../store';

/**
 * The points where features plug into the workbench. The workbench calls them and never knows
 * who listens; with nothing registered it is a plain local workbench.
 */
export interface WorkbenchHookMap {
  /** Once per page, after the first completed load (the sync observer starts here). */
  afterFirstLoad: () => void;
  /**
   * Asked when a deletion starts: whether the deleted conversations also have copies elsewhere
   * that are being removed (a signed-in account's cloud copies). Any true answer counts.
   */
  hasRemoteCopies: () => boolean;
  /** Conversations were deleted from this device's database; their tombstones are written. */
  conversationsDeleted: (ids: readonly string[]) => void;
  /**
   * The database is being switched: called in the same step as the workbench state is emptied,
   * so a feature resets what belongs to the old database at the same moment.
   */
  databaseSwitching: () => void;
  /**
   * Asked before a text goes to the clipboard with a fixed content (a send, a polish result's
   * send, a copy of a sent message or of a parked draft): the final text, or null when the user gave up and nothing may
   * happen. A handler answers undefined to leave the plain composition of the two texts.
   */
  finalTextWithFixed: (text: string, fixed: FixedVersion) => Promise<string | null> | undefined;
}

/** The hooks whose first answer counts. */
type AskedHookName = 'finalTextWithFixed';

export type WorkbenchHookName = keyof WorkbenchHookMap;

export interface WorkbenchHooks {
  /** Registers a handler; returns its removal. Handlers run in the order registered. */
  on<K extends WorkbenchHookName>(name: K, handler: WorkbenchHookMap[K]): () => void;
  /** Calls every handler; one that throws is logged and does not stop the others. */
  emit<K extends WorkbenchHookName>(name: K, ...args: Parameters<WorkbenchHookMap[K]>): void;
  /** True when any handler answers true. */
  any<K extends 'hasRemoteCopies'>(name: K): boolean;
  /** The first answer other than undefined, or undefined when no handler answers. */
  ask<K extends AskedHookName>(
    name: K,
    ...args: Parameters<WorkbenchHookMap[K]>
  ): ReturnType<WorkbenchHookMap[K]> | undefined;
}

export function createWorkbenchHooks(): WorkbenchHooks {
  const handlers: { [K in WorkbenchHookName]?: WorkbenchHookMap[K][] } = {};

  function list<K extends WorkbenchHookName>(name: K): WorkbenchHookMap[K][] {
    return (handlers[name] ?? []) as WorkbenchHookMap[K][];
  }

  return {
    on(name, handler) {
      handlers[name] = [...list(name), handler] as never;
      return () => {
        handlers[name] = list(name).filter((h) => h !== handler) as never;
      };
    },

    emit(name, ...args) {
      for (const handler of list(name)) {
        try {
          (handler as (...a: unknown[]) => void)(...args);
        } catch (error) {
          console.error(`[workbench] ${name} handler failed`, error);
        }
      }
    },

    ask(name, ...args) {
      for (const handler of list(name)) {
        try {
          const answer = (handler as (...a: unknown[]) => unknown)(...args);
          if (answer !== undefined) return answer as never;
        } catch (error) {
          console.error(`[workbench] ${name} handler failed`, error);
        }
      }
      return undefined;
    },

    any(name) {
      return list(name).some((handler) => {
        try {
          return handler();
        } catch (error) {
          console.error(`[workbench] ${name} handler failed`, error);
          return false;
        }
      });
    },
  };
}
