import { currentDatabase, currentDatabaseName, libraryLoader } from '../../store';
import { getState, setState, type WorkbenchContext } from '../context';
import { mergeDrafts } from '../draftMerge';
import { firstSelectable, isSelectable, type WorkbenchState } from '../state';

export interface StartupActions {
  init(): Promise<void>;
  reloadAll(): Promise<void>;
}

export function startupActions(ctx: WorkbenchContext): StartupActions {
  const { machinery } = ctx;

  async function init(): Promise<void> {
    const gens = machinery.generations;
    gens.initGeneration += 1;
    const noted = { ...gens };
    const db = currentDatabase();
    const dbName = currentDatabaseName();
    const dbEpoch = getState(ctx).dbEpoch;
    const earlierDrafts = getState(ctx).drafts;

    await machinery.drafts.flushDraftSave().catch(() => undefined);

    let isReload = false;
    // The shown conversation is chosen inside the read, so its messages come in the same one.
    const loaded = await libraryLoader.load(db, (conversations) => {
      isReload = dbName === machinery.lastLoadedDbName;
      const stateActive = getState(ctx).activeId;
      return isReload && isSelectable(conversations, stateActive)
        ? stateActive
        : (firstSelectable(conversations)?.id ?? null);
    });
    const { conversations, fixedVersions, favorites, settings } = loaded;
    const chosen = loaded.shownId;

    if (
      gens.initGeneration !== noted.initGeneration ||
      currentDatabaseName() !== dbName ||
      getState(ctx).dbEpoch !== dbEpoch
    ) {
      return;
    }

    const state = getState(ctx);
    const patch: Partial<WorkbenchState> = { fixedVersions, settings, ready: true };
    if (gens.favoritesGeneration === noted.favoritesGeneration) patch.favorites = favorites;

    if (gens.conversationListGeneration !== noted.conversationListGeneration) {
      // A conversation was created, deleted, archived or restored meanwhile; its action owns the list.
      setState(ctx, patch);
    } else {
      const activeHolds = isReload && isSelectable(conversations, state.activeId);
      const drafts = mergeDrafts(
        conversations,
        state,
        earlierDrafts,
        machinery.drafts.pendingConversationIds(db),
      );
      if (
        gens.selectionGeneration !== noted.selectionGeneration &&
        activeHolds &&
        state.activeId !== chosen
      ) {
        // The user picked another conversation meanwhile: keep that choice.
        setState(ctx, { ...patch, conversations, drafts });
      } else {
        const keepActive = activeHolds && state.activeId === chosen;
        const chosenRecord = conversations.find((c) => c.id === chosen);
        const draft = keepActive ? state.draft : (chosenRecord?.draft ?? '');
        if (chosen !== null) drafts[chosen] = draft;
        const sameConversation = state.activeId === chosen;
        setState(ctx, {
          ...patch,
          conversations,
          activeId: chosen,
          draft,
          drafts,
          messages:
            gens.messagesGeneration !== noted.messagesGeneration && sameConversation
              ? state.messages
              : loaded.messages,
          parked:
            gens.parkedGeneration !== noted.parkedGeneration && sameConversation
              ? state.parked
              : loaded.parked,
        });
      }
    }

    machinery.lastLoadedDbName = dbName;
    if (!machinery.firstLoadDone) {
      machinery.firstLoadDone = true;
      ctx.hooks.emit('afterFirstLoad');
    }
  }

  return {
    init,
    reloadAll: () => init(),
  };
}
