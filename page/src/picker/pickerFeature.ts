import { createStore, type StoreApi } from 'zustand/vanilla';
import type { WorkbenchState, WorkbenchStore } from '../workbench';
import {
  buildPickerIndex,
  type PickerAction,
  type PickerEntry,
  type PickerIndex,
  type RankedEntry,
  rankPicker,
  warmPickerIndex,
} from './pickerIndex';

export interface PickerState {
  open: boolean;
  query: string;
  results: RankedEntry[];
  /** Index into `results` of the highlighted entry. */
  highlighted: number;
}

/** The program's own actions, by the names the user sees on their buttons. */
export const PICKER_ACTIONS: readonly PickerAction[] = [
  { id: 'new-conversation', name: '新建对话', description: '新建一个对话，并把光标放进输入框。' },
  { id: 'search', name: '搜索', description: '在全部对话中搜索。' },
  { id: 'settings', name: '设置', description: '打开设置。' },
  { id: 'export', name: '导出', description: '导出全量数据（JSON 或 Markdown）。' },
];

export const PICKER_NEEDS_CONVERSATION = '请先选择或新建对话';

export interface PickerFeatureNeeds {
  /** Puts a favourite in at the composer's caret, through the fill-in form when marked. */
  insertFavorite(id: string): Promise<void>;
}

export interface PickerFeature {
  readonly store: StoreApi<PickerState>;
  /** Opens the picker with nothing typed (the shortcut, and the desktop's `kesto --picker`). */
  openQuickPicker(): void;
  close(): void;
  setQuery(query: string): void;
  /** Moves the highlight by `step`, wrapping around the ends. */
  move(step: number): void;
  highlight(index: number): void;
  /** Acts on an entry: inserts, selects, refills, opens or runs it; the picker closes first. */
  choose(entry: PickerEntry): Promise<void>;
  /** The interface runs the program actions (they open its dialogs); returns the removal. */
  setActionRunner(run: (actionId: string) => void): () => void;
}

type Lists = Pick<WorkbenchState, 'favorites' | 'fixedVersions' | 'parked' | 'conversations'>;

export function createPickerFeature(workbench: WorkbenchStore, needs: PickerFeatureNeeds): PickerFeature {
  const store = createStore<PickerState>()(() => ({ open: false, query: '', results: [], highlighted: 0 }));
  let runAction: ((actionId: string) => void) | null = null;
  let built: { lists: Lists; index: PickerIndex } | null = null;

  /** The index of the lists as they are now; rebuilt only when one of them was replaced. */
  function currentIndex(): PickerIndex {
    const s = workbench.getState();
    const lists: Lists = {
      favorites: s.favorites,
      fixedVersions: s.fixedVersions,
      parked: s.parked,
      conversations: s.conversations,
    };
    const same =
      built !== null && (Object.keys(lists) as (keyof Lists)[]).every((k) => built?.lists[k] === lists[k]);
    if (!same) {
      const index = buildPickerIndex({ ...lists, actions: PICKER_ACTIONS });
      built = { lists, index };
      setTimeout(() => warmPickerIndex(index), 0);
    }
    return (built as { index: PickerIndex }).index;
  }

  function close(): void {
    store.setState({ open: false, query: '', results: [], highlighted: 0 });
  }

  return {
    store,

    openQuickPicker() {
      // The picker is part of the workbench view, which shows once there is a conversation.
      const s = workbench.getState();
      if (!s.ready || s.conversations.length === 0) return;
      store.setState({ open: true, query: '', results: rankPicker(currentIndex(), ''), highlighted: 0 });
    },

    close,

    setQuery(query) {
      store.setState({ query, results: rankPicker(currentIndex(), query), highlighted: 0 });
    },

    move(step) {
      const { results, highlighted } = store.getState();
      if (results.length === 0) return;
      store.setState({ highlighted: (highlighted + step + results.length) % results.length });
    },

    highlight(index) {
      const { results } = store.getState();
      if (index >= 0 && index < results.length) store.setState({ highlighted: index });
    },

    async choose(entry) {
      close();
      // The picker's dialog hands focus back as it goes; what was chosen takes it after that.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const activeId = workbench.getState().activeId;
      switch (entry.kind) {
        case 'favorite':
          await needs.insertFavorite(entry.id);
          return;
        case 'fixed':
          if (activeId === null) workbench.showToast(PICKER_NEEDS_CONVERSATION, 'info');
          else await workbench.setConversationFixedVersion(activeId, entry.id);
          return;
        case 'parked':
          await workbench.backfillParked(entry.id);
          return;
        case 'conversation':
          await workbench.selectConversation(entry.id);
          return;
        case 'action':
          runAction?.(entry.id);
          return;
      }
    },

    setActionRunner(run) {
      runAction = run;
      return () => {
        if (runAction === run) runAction = null;
      };
    },
  };
}

/** The picker of the running page, for callers outside the interface (the desktop host). */
let plugged: PickerFeature | null = null;

/** Makes `feature` the one `openQuickPicker()` opens; returns the removal. */
export function plugQuickPicker(feature: PickerFeature): () => void {
  plugged = feature;
  return () => {
    if (plugged === feature) plugged = null;
  };
}

/** Opens the quick picker of the running page; false when there is none yet. */
export function openQuickPicker(): boolean {
  if (!plugged) return false;
  plugged.openQuickPicker();
  return plugged.store.getState().open;
}
