import { currentDatabaseName, switchDatabase } from '../store';
import { bump, getState, setState, type WorkbenchContext } from './context';
import { initialWorkbenchState, type WorkbenchState } from './state';

/** A switch empties everything that belongs to a database; what the page shows beside it stays. */
function emptiedForSwitch(state: WorkbenchState): Partial<WorkbenchState> {
  const {
    search: _search,
    toasts: _toasts,
    fullscreen: _fullscreen,
    draftResetSeq: _seq,
    ...emptied
  } = initialWorkbenchState();
  return { ...emptied, dbEpoch: state.dbEpoch + 1 };
}

/**
 * The first step of every database switch: loads under way are dropped and the state is emptied
 * under a new epoch; the features hooked to the switch reset theirs in the same step.
 */
export function emptyForSwitch(ctx: WorkbenchContext): void {
  bump(
    ctx,
    'initGeneration',
    'selectionGeneration',
    'conversationListGeneration',
    'messagesGeneration',
    'parkedGeneration',
    'favoritesGeneration',
  );
  ctx.machinery.lastLoadedDbName = null;
  setState(ctx, emptiedForSwitch(getState(ctx)));
  ctx.hooks.emit('databaseSwitching');
}

/**
 * Moves the workbench onto another account's database: the state is emptied, pending draft
 * writes and conversation changes finish against the old database, the database is switched
 * and loaded. If the switch fails, the previous database is loaded again with the user's
 * active conversation and unsaved drafts put back, and the error is passed on.
 */
export async function switchWorkbenchDatabase(
  ctx: WorkbenchContext,
  userId: string | null,
  init: () => Promise<void>,
): Promise<boolean> {
  const { machinery } = ctx;
  const before = getState(ctx);
  const previousName = currentDatabaseName();
  const kept = { activeId: before.activeId, draft: before.draft, drafts: before.drafts };

  machinery.dbSwitchDepth += 1;
  try {
    emptyForSwitch(ctx);

    await machinery.drafts.flushDraftSave().catch(() => undefined);
    await machinery.conversationQueue.idle();
    machinery.drafts.cancelDraftSave();

    let changed: boolean;
    try {
      changed = await switchDatabase(userId);
    } catch (error) {
      setState(ctx, kept);
      machinery.lastLoadedDbName = previousName;
      await init();
      throw error;
    }
    await init();
    return changed;
  } finally {
    machinery.dbSwitchDepth -= 1;
  }
}
