import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { commonmarkLanguage, deleteMarkupBackward, pasteURLAsLink } from '@codemirror/lang-markdown';
import { LanguageSupport } from '@codemirror/language';
import {
  Annotation,
  Compartment,
  EditorSelection,
  EditorState,
  type Extension,
  Prec,
  type Text,
  Transaction,
} from '@codemirror/state';
import { EditorView, keymap, placeholder as placeholderExt } from '@codemirror/view';
import { type CSSProperties, type Ref, useImperativeHandle, useLayoutEffect, useRef, useState } from 'react';
import { afterNextPaint, buildAfterPaint } from '../../host/afterPaint';
import { MARKDOWN_EDITOR_ATTR } from '../shortcuts/pageShortcuts';
import { DEFAULT_ENTER_BEHAVIOR, type EnterBehavior, enterCommand } from './enter';
import { ctrlWheelZoom } from './fontZoom';
import { livePreview } from './livePreview';
import { renumberOnChange } from './renumber';
import { markdownStyling } from './styling';
import { windowedLanguage } from './windowedParse';

// CommonMark with paste-as-link, without the nested HTML, CSS and JavaScript parsers that the
// package's full setup brings: building their tables alone held up the first screen.
const markdownLanguage = windowedLanguage(new LanguageSupport(commonmarkLanguage, [pasteURLAsLink]));

export const DEFAULT_EDITOR_TEXT_COLOR = '#4a5568';
export const DEFAULT_EDITOR_FONT_SIZE = 25;
export const DEFAULT_MARKDOWN_COLOR = '#2f6f4f';

export interface MarkdownEditorHandle {
  /** The live editor view, or null before mounting / after unmounting. */
  readonly view: EditorView | null;
  focus(): void;
  /** Moves the caret (clamped to the text), scrolls it into view and, unless told otherwise, focuses. */
  setCursor(offset: number, options?: { focus?: boolean }): void;
  /** The caret offset (head of the main selection). */
  getCursor(): number;
}

export interface MarkdownEditorProps {
  value: string;
  /** Called with the whole text after each change made in the editor. */
  onChange?: (text: string) => void;
  /**
   * Sees every key press first; answer true to consume it (its default is then
   * prevented and the editor's own bindings do not see it).
   */
  onKeyDown?: (event: KeyboardEvent, view: EditorView) => boolean;
  textColor?: string;
  fontSize?: number;
  markdownColor?: string;
  /** Ctrl + wheel: +1 for wheel up, −1 for wheel down. */
  onFontZoom?: (step: 1 | -1) => void;
  enterBehavior?: EnterBehavior | string;
  ariaLabel?: string;
  ariaDescribedBy?: string;
  ariaInvalid?: boolean;
  /** Focus when created, and be what a surrounding modal dialog focuses first. */
  autoFocus?: boolean;
  disabled?: boolean;
  /**
   * The first `value` fills the view only after the empty view has been painted, so the view and
   * what appears around it show in one frame, and the text's parse and first layout come in the
   * frames after it. The view takes no typing until then. A long value comes in two steps, its
   * first lines and then the rest; input arriving in between has the rest taken in first.
   */
  deferValue?: boolean;
  /** Shown while the document is empty; none unless given. */
  placeholder?: string;
  /** Each change to a value other than 0 / null / undefined means a fresh draft was loaded. */
  newConversationKey?: unknown;
  /** The conversation whose text is shown, for the per-conversation cursor memory. */
  conversationId?: string | null;
  className?: string;
  style?: CSSProperties;
  ref?: Ref<MarkdownEditorHandle>;
}

function editableExt(disabled: boolean): Extension {
  return [EditorState.readOnly.of(disabled), EditorView.editable.of(!disabled)];
}

function attrsExt(p: MarkdownEditorProps): Extension {
  const attrs: Record<string, string> = {};
  if (p.ariaLabel) attrs['aria-label'] = p.ariaLabel;
  if (p.ariaDescribedBy) attrs['aria-describedby'] = p.ariaDescribedBy;
  if (p.ariaInvalid) attrs['aria-invalid'] = 'true';
  if (p.disabled) attrs['aria-disabled'] = 'true';
  return [
    EditorView.contentAttributes.of(attrs),
    EditorView.editorAttributes.of({ class: p.disabled ? 'cm-md-disabled' : '' }),
  ];
}

function isFreshKey(key: unknown): boolean {
  return key !== 0 && key !== null && key !== undefined;
}

/** Events that load a deferred value at once, on their way down to the editor. */
const INPUT_FIRST_EVENTS = ['keydown', 'pointerdown', 'mousedown', 'beforeinput', 'paste', 'drop'] as const;

/** The props that `configure` applies to a live view. */
const CONFIGURED_PROPS = ['disabled', 'ariaLabel', 'ariaDescribedBy', 'ariaInvalid', 'placeholder'] as const;

/**
 * A deferred value at least this long (UTF-16 units) comes in two steps: its first lines, what
 * the view shows, then the rest a frame later, so no single frame lays out and styles the whole
 * document while building the view for it.
 */
export const SPLIT_LOAD_MIN_LENGTH = 20_000;
/** How much of a long value the first step holds: more than a tall window shows. */
const SPLIT_LOAD_HEAD_LENGTH = 6_000;

/** Marks the transaction that appends the rest of a value loaded in two steps. */
const restOfValue = Annotation.define<boolean>();

/** Where the first step of a long value ends: a line end at or after the head length. */
function headEnd(text: string): number {
  if (text.length < SPLIT_LOAD_MIN_LENGTH) return text.length;
  const lineEnd = text.indexOf('\n', SPLIT_LOAD_HEAD_LENGTH);
  return lineEnd === -1 ? text.length : lineEnd;
}

/** A deferred value's state, with the text and the props it was built from. */
interface LoadedValue {
  text: string;
  props: MarkdownEditorProps;
  state: EditorState;
}

/** Owns the view and everything that must outlive a render. */
class EditorController {
  view: EditorView | null = null;
  props: MarkdownEditorProps;
  /** Conversation id → last caret offset, for the life of this editor. */
  readonly cursorMemory = new Map<string, number>();
  seenConversation: string | null | undefined;
  /** The document last reported through `onChange` (or loaded late), with its text. */
  private emitted: { doc: Text; text: string } | null = null;
  seenFreshKey: unknown;
  private readonly compartments = {
    editable: new Compartment(),
    attrs: new Compartment(),
    placeholder: new Compartment(),
  };

  constructor(props: MarkdownEditorProps) {
    this.props = props;
    this.seenConversation = props.conversationId;
    this.seenFreshKey = props.newConversationKey;
  }

  buildState(doc: string, selection?: EditorSelection, readOnly = false): EditorState {
    const p = this.props;
    const c = this.compartments;
    return EditorState.create({
      doc,
      selection,
      extensions: [
        readOnly ? Prec.highest(EditorState.readOnly.of(true)) : [],
        history(),
        Prec.highest(
          EditorView.domEventHandlers({
            keydown: (event, view) => {
              if (event.defaultPrevented) return true;
              const consumed = this.props.onKeyDown?.(event, view) ?? false;
              if (consumed) event.preventDefault();
              return consumed;
            },
          }),
        ),
        Prec.high(
          keymap.of([
            { key: 'Enter', run: enterCommand(() => this.props.enterBehavior ?? DEFAULT_ENTER_BEHAVIOR) },
            { key: 'Backspace', run: deleteMarkupBackward },
          ]),
        ),
        keymap.of([...defaultKeymap, ...historyKeymap]),
        markdownLanguage,
        // The rest of a value is the value itself, never a change to renumber.
        renumberOnChange((tr) => tr.annotation(restOfValue) === true),
        EditorView.lineWrapping,
        markdownStyling,
        livePreview,
        ctrlWheelZoom((step) => this.props.onFontZoom?.(step)),
        c.editable.of(editableExt(!!p.disabled)),
        c.attrs.of(attrsExt(p)),
        c.placeholder.of(p.placeholder ? placeholderExt(p.placeholder) : []),
        EditorView.updateListener.of((update) => {
          // A document given from outside arrives by `setState`, which reports nothing here.
          if (update.docChanged && !update.transactions.some((tr) => tr.annotation(restOfValue))) {
            const text = update.state.doc.toString();
            this.emitted = { doc: update.state.doc, text };
            this.props.onChange?.(text);
          }
          // Typing, deleting, selecting, undo…: every user gesture carries a user event.
          const byUser = update.transactions.some((tr) => tr.annotation(Transaction.userEvent) !== undefined);
          const id = this.props.conversationId;
          if (byUser && id && (update.docChanged || update.selectionSet)) {
            this.cursorMemory.set(id, update.state.selection.main.head);
          }
        }),
      ],
    });
  }

  /** What a view taken down and put back (React's development double mount) resumes from. */
  private parked: { state: EditorState; focused: boolean } | null = null;
  /** Cancels the load of a deferred first value; null when none is waiting. */
  private cancelLoad: (() => void) | null = null;

  mount(parent: HTMLElement): void {
    const parked = this.parked;
    this.parked = null;
    const { value, deferValue, autoFocus } = this.props;
    const defer = !parked && !!deferValue && value !== '';
    let state = parked?.state;
    if (!state) state = defer ? this.buildState('', undefined, true) : this.buildState(value);
    this.view = new EditorView({ parent, state });
    if (defer) this.loadAfterPaint(parent);
    if (parked ? parked.focused : autoFocus) this.focus();
  }

  /**
   * Gives the empty view its value once it has been painted: the new state is built in a task of
   * its own and set a frame later. A key press, click, paste or drop that comes first loads it at
   * once, before the editor sees the event, so no input meets the empty view.
   */
  private loadAfterPaint(parent: HTMLElement): void {
    const build = (): LoadedValue => {
      const text = this.props.value;
      return { text, props: this.props, state: this.buildState(text.slice(0, headEnd(text))) };
    };
    const cancelScheduled = buildAfterPaint(build, (loaded) => this.finishLoad(loaded));
    const loadNow = () => this.finishLoad(build());
    for (const type of INPUT_FIRST_EVENTS) parent.addEventListener(type, loadNow, true);
    this.cancelLoad = () => {
      cancelScheduled();
      for (const type of INPUT_FIRST_EVENTS) parent.removeEventListener(type, loadNow, true);
    };
  }

  /** `setState` keeps focus and reports no change, as any value from outside arrives. */
  private finishLoad({ text, props, state }: LoadedValue): void {
    this.cancelLoad?.();
    this.cancelLoad = null;
    const view = this.view;
    if (!view) return;
    view.setState(state);
    if (state.doc.length < text.length) this.loadRestAfterPaint(view, text, props);
    else this.completeLoad(view, text, props);
  }

  /**
   * Appends the rest of a value shown by its first lines, once they have been painted; as with
   * the first step, input that comes first has it appended at once.
   */
  private loadRestAfterPaint(view: EditorView, text: string, props: MarkdownEditorProps): void {
    const parent = view.dom.parentElement;
    const appendNow = () => {
      this.cancelLoad?.();
      this.cancelLoad = null;
      const from = view.state.doc.length;
      view.dispatch({
        changes: { from, insert: text.slice(from) },
        annotations: [restOfValue.of(true), Transaction.addToHistory.of(false)],
      });
      this.completeLoad(view, text, props);
    };
    const cancelScheduled = afterNextPaint(appendNow);
    for (const type of INPUT_FIRST_EVENTS) parent?.addEventListener(type, appendNow, true);
    this.cancelLoad = () => {
      cancelScheduled();
      for (const type of INPUT_FIRST_EVENTS) parent?.removeEventListener(type, appendNow, true);
    };
  }

  private completeLoad(view: EditorView, text: string, props: MarkdownEditorProps): void {
    // The view now holds this text: the sync below need not compare it whole.
    this.emitted = { doc: view.state.doc, text };
    this.syncDocument();
    if (CONFIGURED_PROPS.some((name) => props[name] !== this.props[name])) this.configure();
  }

  unmount(): void {
    const view = this.view;
    if (!view) return;
    const loading = this.cancelLoad !== null;
    this.cancelLoad?.();
    this.cancelLoad = null;
    // A view still waiting for its value comes back the way it first came.
    this.parked = loading ? null : { state: view.state, focused: view.hasFocus };
    view.destroy();
    this.view = null;
  }

  focus(): void {
    if (!this.props.disabled) this.view?.focus();
  }

  moveCursor(offset: number, focus: boolean): void {
    const view = this.view;
    if (!view) return;
    const pos = Math.max(0, Math.min(offset, view.state.doc.length));
    view.dispatch({ selection: EditorSelection.cursor(pos), scrollIntoView: true });
    if (focus) this.focus();
  }

  /** Outside value first, then the conversation's remembered caret, then a fresh draft's caret. */
  syncDocument(): void {
    const view = this.view;
    // A deferred value is read when it loads, and the rest follows it then.
    if (!view || this.cancelLoad) return;
    const { value, conversationId, newConversationKey } = this.props;
    // The text this editor just reported comes back as the value: no need to compare it whole.
    const echoed = this.emitted?.doc === view.state.doc && this.emitted.text === value;
    if (!echoed && view.state.doc.toString() !== value) {
      // A new document from outside gets a fresh state, so undo can never
      // bring back text that belonged to another draft.
      const head = Math.min(view.state.selection.main.head, value.length);
      view.setState(this.buildState(value, EditorSelection.single(head)));
    }
    if (conversationId !== this.seenConversation) {
      this.seenConversation = conversationId;
      const remembered = conversationId ? this.cursorMemory.get(conversationId) : undefined;
      if (remembered !== undefined) this.moveCursor(remembered, true);
    }
    if (newConversationKey !== this.seenFreshKey) {
      this.seenFreshKey = newConversationKey;
      if (isFreshKey(newConversationKey)) this.moveCursor(view.state.doc.line(1).to, true);
    }
  }

  configure(): void {
    const c = this.compartments;
    const p = this.props;
    this.view?.dispatch({
      effects: [
        c.editable.reconfigure(editableExt(!!p.disabled)),
        c.attrs.reconfigure(attrsExt(p)),
        c.placeholder.reconfigure(p.placeholder ? placeholderExt(p.placeholder) : []),
      ],
    });
  }
}

/**
 * The reusable Markdown editor: CodeMirror 6 with the numbered-list Enter,
 * renumbering, list/quote Backspace, paste-as-link, styling and live preview.
 * The view lives as long as the component; prop changes are applied to it.
 */
export function MarkdownEditor(props: MarkdownEditorProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const [ctl] = useState(() => new EditorController(props));
  ctl.props = props;
  const { value, conversationId, newConversationKey, disabled, ariaLabel, ariaDescribedBy, ariaInvalid } =
    props;
  const { placeholder, fontSize } = props;

  useLayoutEffect(() => {
    if (hostRef.current) ctl.mount(hostRef.current);
    return () => ctl.unmount();
  }, [ctl]);

  // biome-ignore lint/correctness/useExhaustiveDependencies: the controller reads these from its props
  useLayoutEffect(() => ctl.syncDocument(), [ctl, value, conversationId, newConversationKey]);

  // biome-ignore lint/correctness/useExhaustiveDependencies: the controller reads these from its props
  useLayoutEffect(
    () => ctl.configure(),
    [ctl, disabled, ariaLabel, ariaDescribedBy, ariaInvalid, placeholder],
  );

  // A new font size changes line heights: let the view measure again.
  // biome-ignore lint/correctness/useExhaustiveDependencies: runs on a size change
  useLayoutEffect(() => ctl.view?.requestMeasure(), [ctl, fontSize]);

  useImperativeHandle(
    props.ref,
    () => ({
      get view() {
        return ctl.view;
      },
      focus: () => ctl.focus(),
      setCursor: (offset, options) => ctl.moveCursor(offset, options?.focus ?? true),
      getCursor: () => ctl.view?.state.selection.main.head ?? 0,
    }),
    [ctl],
  );

  const style = {
    '--md-text-color': props.textColor ?? DEFAULT_EDITOR_TEXT_COLOR,
    '--md-accent-color': props.markdownColor ?? DEFAULT_MARKDOWN_COLOR,
    '--md-font-size': `${fontSize ?? DEFAULT_EDITOR_FONT_SIZE}px`,
    height: '100%',
    ...props.style,
  } as CSSProperties;

  return (
    <div
      ref={hostRef}
      className={props.className ? `kesto-md-editor ${props.className}` : 'kesto-md-editor'}
      style={style}
      {...{ [MARKDOWN_EDITOR_ATTR]: '' }}
      data-autofocus={props.autoFocus ? '' : undefined}
    />
  );
}
