import type { Message, ParkedItem } from '../../store';
import {
  conversationRepo,
  currentDatabase,
  currentDatabaseName,
  favoriteRepo,
  fixedVersionRepo,
  messageRepo,
  parkedRepo,
  settingsRepo,
} from '../../store';
import { getState, setState, type WorkbenchContext } from '../context';
import { mergeDrafts } from '../draftMerge';
import { firstSelectable, isSelectable, type WorkbenchState } from '../state';

export interface StartupActions {
  init(): Promise<void>;
  reloadAll(): Promise<void>;
}

/** Seeds the settings record and the built-ins, then brings older databases in line. */
async function runStartupSteps(): Promise<void> {
  await settingsRepo.prepare();
  await fixedVersionRepo.ensureBuiltinRegular();
  await fixedVersionRepo.migrateBuiltinRegularId();
  await favoriteRepo.ensureBuiltinFavorites();
  await favoriteRepo.migrateBuiltinFavoriteTitles();
  await favoriteRepo.migrateBuiltinFavoriteIds();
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
    await runStartupSteps();

    const [conversations, fixedVersions, favorites, settings] = await Promise.all([
      conversationRepo.list(),
      fixedVersionRepo.list(),
      favoriteRepo.list(db),
      settingsRepo.get(),
    ]);

    const isReload = dbName === machinery.lastLoadedDbName;
    const stateActive = getState(ctx).activeId;
    const chosen =
      isReload && isSelectable(conversations, stateActive)
        ? (stateActive as string)
        : (firstSelectable(conversations)?.id ?? null);

    let loadedMessages: Message[] = [];
    let loadedParked: ParkedItem[] = [];
    if (chosen !== null) {
      [loadedMessages, loadedParked] = await Promise.all([
        messageRepo.listByConversation(chosen, db),
        parkedRepo.listByConversation(chosen, db),
      ]);
    }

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
              : loadedMessages,
          parked:
            gens.parkedGeneration !== noted.parkedGeneration && sameConversation
              ? state.parked
              : loadedParked,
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
