import { afterNextPaint } from '../../host/afterPaint';
import {
  type Conversation,
  currentDatabase,
  currentDatabaseName,
  type KestoDatabase,
  libraryLoader,
} from '../../store';
import { getState, type LoadGenerations, setState, type WorkbenchContext } from '../context';
import { mergeDrafts } from '../draftMerge';
import { rememberedListHead } from '../listHead';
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
    // A page's first start of a long library reads the rows it showed first last time, and the
    // rest after the first screen is drawn.
    const head = machinery.firstLoadDone ? undefined : rememberedListHead(dbName);
    // The shown conversation is chosen inside the read, so its messages come in the same one.
    const loaded = await libraryLoader.load(
      db,
      (conversations) => {
        isReload = dbName === machinery.lastLoadedDbName;
        const stateActive = getState(ctx).activeId;
        return isReload && isSelectable(conversations, stateActive)
          ? stateActive
          : (firstSelectable(conversations)?.id ?? null);
      },
      head,
    );
    const { conversations, fixedVersions, favorites, settings } = loaded;
    const chosen = loaded.shownId;

    if (
      gens.initGeneration !== noted.initGeneration ||
      currentDatabaseName() !== dbName ||
      getState(ctx).dbEpoch !== dbEpoch
    ) {
      return;
    }

    let finishList: (() => void) | null = null;
    if (loaded.partial) {
      const wholeList = new Promise<void>((resolve) => {
        finishList = () => {
          // A later start may have begun a head of its own meanwhile.
          if (machinery.wholeList === wholeList) machinery.listPartial = false;
          resolve();
        };
      });
      machinery.listPartial = true;
      machinery.wholeList = wholeList;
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
        setState(ctx, { ...patch, conversations, listHead: loaded.partial ? conversations : null, drafts });
      } else {
        const keepActive = activeHolds && state.activeId === chosen;
        const chosenRecord = conversations.find((c) => c.id === chosen);
        const draft = keepActive ? state.draft : (chosenRecord?.draft ?? '');
        if (chosen !== null) drafts[chosen] = draft;
        const sameConversation = state.activeId === chosen;
        setState(ctx, {
          ...patch,
          conversations,
          listHead: loaded.partial ? conversations : null,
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

    if (finishList) await completeList(db, dbName, dbEpoch, noted, conversations, finishList);

    machinery.lastLoadedDbName = dbName;
    if (!machinery.firstLoadDone) {
      machinery.firstLoadDone = true;
      ctx.hooks.emit('afterFirstLoad');
    }
  }

  /**
   * After a start that showed only the head of the list: once that screen is drawn, reads the
   * whole list and puts it in place, unless the load was superseded or an action has put a list
   * of its own in place meanwhile (every action that can do so then reads the whole list, or
   * waits for it). Drafts typed since stay as typed.
   */
  async function completeList(
    db: KestoDatabase,
    dbName: string,
    dbEpoch: number,
    noted: LoadGenerations,
    head: Conversation[],
    finish: () => void,
  ): Promise<void> {
    const gens = machinery.generations;
    const draftsShown = getState(ctx).drafts;
    try {
      await new Promise<void>((resolve) => afterNextPaint(resolve));
      const all: Conversation[] = await libraryLoader.readConversationList(db);
      if (
        gens.initGeneration !== noted.initGeneration ||
        getState(ctx).conversations !== head ||
        currentDatabaseName() !== dbName ||
        getState(ctx).dbEpoch !== dbEpoch
      ) {
        return;
      }
      const state = getState(ctx);
      const drafts = mergeDrafts(all, state, draftsShown, machinery.drafts.pendingConversationIds(db));
      setState(ctx, { conversations: all, drafts });
    } finally {
      finish();
    }
  }

  return {
    init,
    reloadAll: () => init(),
  };
}
