import { writeClipboard } from '../../host/clipboard';
import type { FixedVersion } from '../../store';
import { conversationRepo, currentDatabase, favoriteRepo, fixedVersionRepo, settingsRepo } from '../../store';
import {
  type ActionContext,
  bump,
  canAct,
  contextHolds,
  getState,
  noteContext,
  setState,
  untilWholeList,
  type WorkbenchContext,
} from '../context';
import type { InterfaceActions } from './interface';
import { clipboardFailureMessage } from './messages';

export const FAVORITE_ACCOUNT_SWITCHED = '账号已切换，请重新打开新增';

export interface FixedVersionEdit {
  name?: string;
  content?: string;
  template?: boolean;
}

export interface FavoriteEdit {
  title?: string;
  content?: string;
  template?: boolean;
}

/**
 * The stored form of the template mark: kept only while on, so an unmarked record looks exactly
 * as it did before the mark existed (undefined makes the database drop the field).
 */
function templateMark(on: boolean): true | undefined {
  return on ? true : undefined;
}

export interface LibraryActions {
  setConversationFixedVersion(conversationId: string, fixedVersionId: string | null): Promise<void>;
  /** Resolves to the new record (null when the workbench could not act). */
  createFixedVersion(name: string, content: string): Promise<FixedVersion | null>;
  updateFixedVersion(id: string, patch: FixedVersionEdit): Promise<void>;
  deleteFixedVersion(id: string): Promise<void>;
  copyFixedContent(id: string): Promise<void>;
  /** Copies a favourite's body alone, never with fixed content. */
  copyFavorite(id: string): Promise<void>;
  reorderFixedVersions(ids: string[]): Promise<void>;
  createFavorite(
    title: string,
    content: string,
    dbEpoch?: number,
    options?: { template?: boolean },
  ): Promise<void>;
  updateFavorite(id: string, patch: FavoriteEdit): Promise<void>;
  deleteFavorite(id: string): Promise<void>;
  reorderFavorites(ids: string[]): Promise<void>;
}

export type LibraryActionNeeds = Pick<InterfaceActions, 'showToast'>;

export function libraryActions(ctx: WorkbenchContext<LibraryActionNeeds>): LibraryActions {
  async function copyAndTell(text: string, copied: string): Promise<void> {
    try {
      await writeClipboard(text);
    } catch (error) {
      ctx.store.showToast(clipboardFailureMessage(error), 'error');
      return;
    }
    ctx.store.showToast(copied, 'success');
  }

  function knownFixedVersion(id: string): boolean {
    return getState(ctx).fixedVersions.some((f) => f.id === id);
  }

  function knownFavorite(id: string): boolean {
    return getState(ctx).favorites.some((f) => f.id === id);
  }

  // Fixed contents belong to whatever database is current when they are read; there is no
  // context check, only a fresh list after each change.
  async function reloadFixedVersions(): Promise<void> {
    setState(ctx, { fixedVersions: await fixedVersionRepo.list() });
  }

  /** After a favourite change: a newer load must not bring back the old list. */
  async function refreshFavorites(noted: ActionContext): Promise<void> {
    if (!contextHolds(ctx, noted)) return;
    bump(ctx, 'favoritesGeneration');
    const favorites = await favoriteRepo.list(noted.db);
    if (!contextHolds(ctx, noted)) return;
    setState(ctx, { favorites });
  }

  return {
    async setConversationFixedVersion(conversationId, fixedVersionId) {
      // The change is made on the list in the state, which must be the whole one by then.
      const whole = untilWholeList(ctx);
      if (whole) await whole;
      if (!canAct(ctx)) return;
      if (!getState(ctx).conversations.some((c) => c.id === conversationId)) return;
      if (fixedVersionId !== null && !knownFixedVersion(fixedVersionId)) return;
      await conversationRepo.update(conversationId, { selectedFixedVersionId: fixedVersionId });
      // A new conversation starts with the last pick, "无" included.
      await settingsRepo.update({ lastUsedFixedVersionId: fixedVersionId });
      const state = getState(ctx);
      setState(ctx, {
        conversations: state.conversations.map((c) =>
          c.id === conversationId ? { ...c, selectedFixedVersionId: fixedVersionId } : c,
        ),
        settings: { ...state.settings, lastUsedFixedVersionId: fixedVersionId },
      });
    },

    async createFixedVersion(name, content) {
      if (!canAct(ctx)) return null;
      const created = await fixedVersionRepo.create(name, content);
      await reloadFixedVersions();
      return created;
    },

    async updateFixedVersion(id, patch) {
      if (!canAct(ctx) || !knownFixedVersion(id)) return;
      const changes: FixedVersionEdit = {};
      if (patch.name !== undefined) changes.name = patch.name;
      if (patch.content !== undefined) changes.content = patch.content;
      if (patch.template !== undefined) changes.template = templateMark(patch.template);
      await fixedVersionRepo.update(id, changes);
      await reloadFixedVersions();
    },

    async deleteFixedVersion(id) {
      if (!canAct(ctx) || !knownFixedVersion(id)) return;
      // One transaction also moves every conversation that selected it, and the last pick, to none.
      await fixedVersionRepo.remove(id);
      const [fixedVersions, conversations, settings] = await Promise.all([
        fixedVersionRepo.list(),
        conversationRepo.list(),
        settingsRepo.get(),
      ]);
      setState(ctx, { fixedVersions, conversations, settings });
    },

    async copyFixedContent(id) {
      const fixed = getState(ctx).fixedVersions.find((f) => f.id === id);
      if (fixed) await copyAndTell(fixed.content, '已复制固定内容');
    },

    async copyFavorite(id) {
      const favorite = getState(ctx).favorites.find((f) => f.id === id);
      if (favorite) await copyAndTell(favorite.content, '已复制收藏正文');
    },

    async reorderFixedVersions(ids) {
      if (!canAct(ctx)) return;
      await fixedVersionRepo.reorder(ids);
      await reloadFixedVersions();
    },

    async createFavorite(title, content, dbEpoch, options) {
      const state = getState(ctx);
      const epoch = dbEpoch ?? state.dbEpoch;
      if (!canAct(ctx) || state.dbEpoch !== epoch) throw new Error(FAVORITE_ACCOUNT_SWITCHED);
      const noted: ActionContext = { dbEpoch: epoch, db: currentDatabase(), activeId: state.activeId };
      await favoriteRepo.create(title.trim(), content, noted.db, templateMark(options?.template === true));
      await refreshFavorites(noted);
    },

    async updateFavorite(id, patch) {
      if (!canAct(ctx) || !knownFavorite(id)) return;
      const noted = noteContext(ctx);
      const changes: FavoriteEdit = {};
      if (patch.title !== undefined) changes.title = patch.title.trim();
      if (patch.content !== undefined) changes.content = patch.content;
      if (patch.template !== undefined) changes.template = templateMark(patch.template);
      await favoriteRepo.update(id, changes, noted.db);
      await refreshFavorites(noted);
    },

    async deleteFavorite(id) {
      if (!canAct(ctx) || !knownFavorite(id)) return;
      const noted = noteContext(ctx);
      await favoriteRepo.remove(id, noted.db);
      await refreshFavorites(noted);
    },

    async reorderFavorites(ids) {
      if (!canAct(ctx)) return;
      const noted = noteContext(ctx);
      const byId = new Map(getState(ctx).favorites.map((f) => [f.id, f]));
      // The new order shows at once; the write follows.
      const favorites = ids.flatMap((id) => byId.get(id) ?? []);
      setState(ctx, { favorites });
      await favoriteRepo.reorder(ids, noted.db);
      await refreshFavorites(noted);
    },
  };
}
