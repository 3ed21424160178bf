import { createStore, type StoreApi } from 'zustand/vanilla';
import type { PromptPolishSession } from '../../polish/polishStore';
import { CONTEXT_CHANGED_MESSAGE } from '../../polish/sessionErrors';
import type { CommitAction } from './sendStatus';

export const RESULT_EMPTY = '润色结果不能为空';
export const COMMIT_FAILED = '操作失败，请稍后重试';

export interface ResultControllerState {
  /** The result as it arrived. */
  initialText: string;
  /** The text in the editor. */
  text: string;
  busy: CommitAction | null;
  /** The message under the editor; empty when there is none. */
  error: string;
  confirmDiscard: boolean;
  /** A result was just loaded: the editor has yet to put the caret at the end of its first line. */
  freshCaret: boolean;
}

/** The session actions the result editor calls. */
export interface ResultCommitPort {
  getSession(): PromptPolishSession | null;
  setPolishedPrompt(text: string): void;
  sendPolishedPrompt(): Promise<boolean>;
  parkPolishedPrompt(): Promise<boolean>;
  closeCompose(): void;
}

export interface ResultController {
  readonly state: StoreApi<ResultControllerState>;
  reset(text: string): void;
  /** The editor has taken the fresh result's caret position. */
  caretPlaced(): void;
  setText(text: string): void;
  submit(action: CommitAction): Promise<void>;
  requestClose(): void;
  cancelDiscard(): void;
  confirmDiscard(): void;
}

/**
 * The polish window's result editor: the text being edited, the commit under way, its error and
 * the close confirmation. Every edit goes to the session at once, so the session always holds
 * what the user sees.
 */
export function createResultController(port: ResultCommitPort, initialText = ''): ResultController {
  const state = createStore<ResultControllerState>()(() => ({
    initialText,
    text: initialText,
    busy: null,
    error: '',
    confirmDiscard: false,
    freshCaret: false,
  }));
  const get = () => state.getState();

  return {
    state,

    reset(text) {
      state.setState({
        initialText: text,
        text,
        busy: null,
        error: '',
        confirmDiscard: false,
        freshCaret: true,
      });
    },

    caretPlaced() {
      if (get().freshCaret) state.setState({ freshCaret: false });
    },

    setText(text) {
      if (get().busy) return;
      state.setState({ text, error: '', confirmDiscard: false });
      port.setPolishedPrompt(text);
    },

    async submit(action) {
      const { busy, text } = get();
      if (busy) return;
      if (text.trim() === '') {
        state.setState({ error: RESULT_EMPTY });
        return;
      }
      state.setState({ busy: action, error: '', confirmDiscard: false });
      port.setPolishedPrompt(text);
      let failure: string | null = null;
      try {
        const done = action === 'send' ? await port.sendPolishedPrompt() : await port.parkPolishedPrompt();
        if (!done) failure = port.getSession()?.error || CONTEXT_CHANGED_MESSAGE;
      } catch (error) {
        failure = (error instanceof Error && error.message) || COMMIT_FAILED;
      }
      if (failure === null) {
        port.closeCompose();
        state.setState({ busy: null });
      } else {
        state.setState({ busy: null, error: failure || COMMIT_FAILED });
      }
    },

    requestClose() {
      const { busy, text, initialText } = get();
      if (busy) return;
      if (text !== initialText) state.setState({ confirmDiscard: true });
      else port.closeCompose();
    },

    cancelDiscard() {
      state.setState({ confirmDiscard: false });
    },

    confirmDiscard() {
      const { confirmDiscard, busy } = get();
      if (!confirmDiscard || busy) return;
      state.setState({ confirmDiscard: false });
      port.closeCompose();
    },
  };
}
