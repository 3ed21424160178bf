import { describe, expect, it, vi } from 'vitest';
import { initialWorkbenchState } from '../../app';
import {
  EDIT_ACCOUNT_SWITCHED,
  EDIT_CONVERSATION_SWITCHED,
  type EditorTarget,
  NEW_FAVORITE_SWITCHED,
  NEW_PARKED_SWITCHED,
  SAVE_FAILED,
  saveFailureMessage,
  submitEditor,
} from './itemEditor';

function fakeStore(now: { dbEpoch: number; activeId: string | null }) {
  return {
    getState: () => ({ ...initialWorkbenchState(), ...now }),
    createParked: vi.fn(async () => undefined),
    createFavorite: vi.fn(async () => undefined),
    editParked: vi.fn(async () => undefined),
    updateFavorite: vi.fn(async () => undefined),
  };
}

const editParked: EditorTarget = {
  kind: 'edit-parked',
  id: 'p1',
  title: '旧',
  content: '旧正文',
  conversationId: 'A',
  dbEpoch: 3,
};
const editFavorite: EditorTarget = { kind: 'edit-favorite', id: 'f1', title: '', content: 'x', dbEpoch: 3 };

describe('submitEditor', () => {
  it('stores with what was noted at the opening, not what is current', async () => {
    const store = fakeStore({ dbEpoch: 3, activeId: 'A' });
    await submitEditor(
      { kind: 'new-parked', snapshot: { conversationId: 'A', dbEpoch: 2 } },
      't',
      'c',
      store,
    );
    expect(store.createParked).toHaveBeenCalledWith({
      conversationId: 'A',
      dbEpoch: 2,
      title: 't',
      content: 'c',
    });
    await submitEditor({ kind: 'new-favorite', snapshot: { dbEpoch: 2 } }, 't', 'c', store);
    expect(store.createFavorite).toHaveBeenCalledWith('t', 'c', 2);
    await submitEditor(editParked, '新', '新正文', store);
    expect(store.editParked).toHaveBeenCalledWith('p1', '新正文', {
      title: '新',
      conversationId: 'A',
      dbEpoch: 3,
    });
    await submitEditor(editFavorite, '题', '文', store);
    expect(store.updateFavorite).toHaveBeenCalledWith('f1', { title: '题', content: '文' });
  });

  it.each([
    [
      'new parked draft without a snapshot',
      { kind: 'new-parked', snapshot: null },
      3,
      'A',
      NEW_PARKED_SWITCHED,
    ],
    [
      'new favourite without a snapshot',
      { kind: 'new-favorite', snapshot: null },
      3,
      'A',
      NEW_FAVORITE_SWITCHED,
    ],
    ['parked edit after an account switch', editParked, 4, 'A', EDIT_ACCOUNT_SWITCHED],
    ['parked edit after a conversation switch', editParked, 3, 'B', EDIT_CONVERSATION_SWITCHED],
    ['favourite edit after an account switch', editFavorite, 4, 'A', EDIT_ACCOUNT_SWITCHED],
  ] as [string, EditorTarget, number, string, string][])(
    'refuses a %s',
    async (_case, target, dbEpoch, activeId, message) => {
      const store = fakeStore({ dbEpoch, activeId });
      await expect(submitEditor(target, 't', 'c', store)).rejects.toThrow(message);
      for (const action of [
        store.createParked,
        store.createFavorite,
        store.editParked,
        store.updateFavorite,
      ]) {
        expect(action).not.toHaveBeenCalled();
      }
    },
  );

  it('shows the error’s own message, else the generic one', () => {
    expect(saveFailureMessage(new Error('正文不能为空'))).toBe('正文不能为空');
    expect(saveFailureMessage(new Error(''))).toBe(SAVE_FAILED);
    expect(saveFailureMessage(undefined)).toBe(SAVE_FAILED);
  });
});
