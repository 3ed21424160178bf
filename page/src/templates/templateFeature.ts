import { createStore, type StoreApi } from 'zustand/vanilla';
import { writeClipboard } from '../host/clipboard';
import { currentDatabaseName, type Favorite, type FixedVersion } from '../store';
import { appendToDraft, composeFinalText, type WorkbenchStore } from '../workbench';
import { builtinValues } from './builtinValues';
import { builtinsUsed, formFields, parseTemplate, renderTemplate, type TemplatePiece } from './fieldGrammar';
import { lastValuesKey, readLastValues, writeLastValues } from './lastValues';

/** One entry of the open fill-in form. */
export interface FillField {
  name: string;
  /** What the entry starts with: the value used last time for this item, else the default. */
  initial: string;
  /** A default or last value with a line break gets a text area. */
  multiline: boolean;
}

/** The form the interface shows while a template waits for its values. */
export interface FillRequest {
  /** Changes with every opening, so the form starts afresh. */
  key: number;
  heading: string;
  acceptLabel: string;
  pieces: TemplatePiece[];
  fields: FillField[];
  /** Values of the built-in fields, already read. */
  builtins: Record<string, string>;
}

export interface TemplateState {
  request: FillRequest | null;
}

/** Puts text into the composer: at the caret, or in place of the whole draft. */
export type ComposerInsert = (text: string, mode: 'caret' | 'whole') => void;

type TemplateItem =
  | ({ kind: 'favorite' } & Pick<Favorite, 'id' | 'title' | 'content' | 'template'>)
  | ({ kind: 'fixed' } & Pick<FixedVersion, 'id' | 'name' | 'content' | 'template'>);

export interface TemplateFeature {
  readonly store: StoreApi<TemplateState>;
  /** The form's values were accepted (name → value). */
  accept(values: Readonly<Record<string, string>>): void;
  /** The form was cancelled: whatever waited on it does nothing. */
  cancel(): void;
  /** "插入到输入框": the favourite's text (filled in when marked) goes in at the composer's caret. */
  insertFavorite(id: string): Promise<void>;
  /** "复制正文": the favourite's text (filled in when marked) goes to the clipboard. */
  copyFavorite(id: string): Promise<void>;
  /** The composer says where text goes in; returns the removal. */
  setComposerInsert(insert: ComposerInsert): () => void;
  /** The database is switching: an open form belongs to the old one and is cancelled. */
  endForSwitch(): void;
}

export const NO_CONVERSATION_FOR_INSERT = '请先选择或新建对话';

/** The text an item gives once its fields are filled: null when the user cancelled. */
interface Filled {
  text: string;
  wrapsDraft: boolean;
}

export function createTemplateFeature(workbench: WorkbenchStore): TemplateFeature {
  const store = createStore<TemplateState>()(() => ({ request: null }));
  let waiting: ((values: Record<string, string> | null) => void) | null = null;
  let composerInsert: ComposerInsert | null = null;
  let openings = 0;

  function settle(values: Record<string, string> | null): void {
    const resolve = waiting;
    waiting = null;
    store.setState({ request: null });
    resolve?.(values);
  }

  /** Asks the user for the item's fields; the built-ins are read first, so the preview is final. */
  async function fill(item: TemplateItem, acceptLabel: string, draft: string): Promise<Filled | null> {
    if (!item.template) return { text: item.content, wrapsDraft: false };
    const pieces = parseTemplate(item.content);
    const used = builtinsUsed(pieces);
    const builtins = await builtinValues(used, draft);
    const wrapsDraft = used.has('draft');
    const fields = formFields(pieces);
    if (fields.length === 0) return { text: renderTemplate(pieces, builtins), wrapsDraft };

    const key = lastValuesKey(currentDatabaseName(), item.kind, item.id);
    const last = readLastValues(key);
    const request: FillRequest = {
      key: ++openings,
      heading: `填写模板：${item.kind === 'favorite' ? item.title.trim() || '收藏' : item.name}`,
      acceptLabel,
      pieces,
      builtins,
      fields: fields.map(({ name, fallback }) => {
        const initial = Object.hasOwn(last, name) ? last[name] : (fallback ?? '');
        return { name, initial, multiline: initial.includes('\n') || (fallback ?? '').includes('\n') };
      }),
    };
    // A form still open for something else gives way: that use is cancelled.
    settle(null);
    const values = await new Promise<Record<string, string> | null>((resolve) => {
      waiting = resolve;
      store.setState({ request });
    });
    if (!values) return null;
    const own: Record<string, string> = {};
    for (const { name } of fields) own[name] = values[name] ?? '';
    writeLastValues(key, own);
    return { text: renderTemplate(pieces, { ...own, ...builtins }), wrapsDraft };
  }

  function favorite(id: string): TemplateItem | null {
    const found = workbench.getState().favorites.find((f) => f.id === id);
    return found ? { kind: 'favorite', ...found } : null;
  }

  workbench.hooks.on('finalTextWithFixed', (text, fixed) => {
    if (!fixed.template) return undefined;
    return fill({ kind: 'fixed', ...fixed }, '确定', text).then((filled) => {
      if (!filled) return null;
      // A fixed content that wraps the draft already holds it: the draft must not come twice.
      return filled.wrapsDraft ? filled.text : composeFinalText(text, filled.text);
    });
  });

  return {
    store,
    accept: (values) => settle({ ...values }),
    cancel: () => settle(null),

    async insertFavorite(id) {
      const item = favorite(id);
      if (!item) return;
      const state = workbench.getState();
      if (state.activeId === null) {
        workbench.showToast(NO_CONVERSATION_FOR_INSERT, 'info');
        return;
      }
      const filled = await fill(item, '插入', state.draft);
      if (!filled) return;
      const now = workbench.getState();
      // The form may have stood open across a switch of conversation: the text belongs to none.
      if (now.activeId !== state.activeId || now.dbEpoch !== state.dbEpoch) return;
      const mode = filled.wrapsDraft ? 'whole' : 'caret';
      if (composerInsert) composerInsert(filled.text, mode);
      else workbench.setDraft(mode === 'whole' ? filled.text : appendToDraft(now.draft, filled.text));
    },

    async copyFavorite(id) {
      const item = favorite(id);
      if (!item) return;
      if (!item.template) {
        await workbench.copyFavorite(id);
        return;
      }
      const filled = await fill(item, '复制', workbench.getState().draft);
      if (!filled) return;
      try {
        await writeClipboard(filled.text);
      } catch (error) {
        const message = error instanceof Error ? error.message : '';
        workbench.showToast(message || '复制失败', 'error');
        return;
      }
      workbench.showToast('已复制收藏正文', 'success');
    },

    setComposerInsert(insert) {
      composerInsert = insert;
      return () => {
        if (composerInsert === insert) composerInsert = null;
      };
    },

    endForSwitch: () => settle(null),
  };
}
