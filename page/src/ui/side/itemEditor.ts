import type { WorkbenchStore } from '../../app';

export const NEW_PARKED_SWITCHED = '当前对话已切换，请重新打开新增';
export const NEW_FAVORITE_SWITCHED = '账号已切换，请重新打开新增';
export const EDIT_ACCOUNT_SWITCHED = '账号已切换，请重新打开编辑';
export const EDIT_CONVERSATION_SWITCHED = '当前对话已切换，请重新打开编辑';
export const SAVE_FAILED = '保存失败，请重试';

/**
 * What the item editor was opened for, with what was noted at that moment:
 * every save refers to the account and conversation of the opening, never to
 * whatever is current when the user presses the button.
 */
export type EditorTarget =
  | { kind: 'new-parked'; snapshot: { conversationId: string; dbEpoch: number } | null }
  | { kind: 'new-favorite'; snapshot: { dbEpoch: number } | null }
  | {
      kind: 'edit-parked';
      id: string;
      title: string;
      content: string;
      conversationId: string;
      dbEpoch: number;
    }
  | {
      kind: 'edit-favorite';
      id: string;
      title: string;
      content: string;
      template?: boolean;
      dbEpoch: number;
    };

/** Only favourites can be marked as templates here; parked drafts are plain text. */
export function editsFavorite(target: EditorTarget): boolean {
  return target.kind === 'new-favorite' || target.kind === 'edit-favorite';
}

export function editorHeading(target: EditorTarget): { title: string; submitLabel: string } {
  switch (target.kind) {
    case 'new-parked':
      return { title: '新增挂起', submitLabel: '创建' };
    case 'new-favorite':
      return { title: '新增收藏', submitLabel: '创建' };
    case 'edit-parked':
      return { title: '编辑挂起', submitLabel: '保存' };
    case 'edit-favorite':
      return { title: '编辑收藏', submitLabel: '保存' };
  }
}

export function editorInitialFields(target: EditorTarget): { title: string; content: string } {
  return target.kind === 'edit-parked' || target.kind === 'edit-favorite'
    ? { title: target.title, content: target.content }
    : { title: '', content: '' };
}

type EditorActions = Pick<
  WorkbenchStore,
  'getState' | 'createParked' | 'createFavorite' | 'editParked' | 'updateFavorite'
>;

/** Stores what the editor holds; fails with a message the dialog shows. */
export async function submitEditor(
  target: EditorTarget,
  title: string,
  content: string,
  store: EditorActions,
  template = false,
): Promise<void> {
  switch (target.kind) {
    case 'new-parked': {
      const { snapshot } = target;
      if (!snapshot) throw new Error(NEW_PARKED_SWITCHED);
      await store.createParked({ ...snapshot, title, content });
      return;
    }
    case 'new-favorite': {
      const { snapshot } = target;
      if (!snapshot) throw new Error(NEW_FAVORITE_SWITCHED);
      if (template) await store.createFavorite(title, content, snapshot.dbEpoch, { template });
      else await store.createFavorite(title, content, snapshot.dbEpoch);
      return;
    }
    case 'edit-parked': {
      const state = store.getState();
      if (state.dbEpoch !== target.dbEpoch) throw new Error(EDIT_ACCOUNT_SWITCHED);
      if (state.activeId !== target.conversationId) throw new Error(EDIT_CONVERSATION_SWITCHED);
      await store.editParked(target.id, content, {
        title,
        conversationId: target.conversationId,
        dbEpoch: target.dbEpoch,
      });
      return;
    }
    case 'edit-favorite': {
      if (store.getState().dbEpoch !== target.dbEpoch) throw new Error(EDIT_ACCOUNT_SWITCHED);
      // The mark is sent only when switched, so an edit of text alone changes only text.
      const switched = template !== (target.template === true);
      await store.updateFavorite(target.id, switched ? { title, content, template } : { title, content });
      return;
    }
  }
}

/** The message a failed save shows: the error's own, or a generic one. */
export function saveFailureMessage(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || SAVE_FAILED;
}
