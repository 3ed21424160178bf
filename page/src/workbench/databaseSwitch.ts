import { currentDatabaseName, DEFAULT_SETTINGS, switchDatabase } from '../store';
import { bump, getState, setState, type WorkbenchContext } from './context';
import type { WorkbenchState } from './state';

/** The fields a switch empties; everything else (search, toasts, full screen, …) stays. */
function emptiedForSwitch(state: WorkbenchState): Partial<WorkbenchState> {
  return {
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
    syncVer: 0,
  };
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
    bump(
      ctx,
      'initGeneration',
      'selectionGeneration',
      'conversationListGeneration',
      'messagesGeneration',
      'parkedGeneration',
      'favoritesGeneration',
    );
    machinery.lastLoadedDbName = null;
    setState(ctx, emptiedForSwitch(getState(ctx)));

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
