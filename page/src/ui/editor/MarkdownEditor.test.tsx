import { undo } from '@codemirror/commands';
import { EditorSelection } from '@codemirror/state';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { createRef, StrictMode, useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  MarkdownEditor,
  type MarkdownEditorHandle,
  type MarkdownEditorProps,
  SPLIT_LOAD_MIN_LENGTH,
} from './MarkdownEditor';

afterEach(cleanup);

// A deferred value loads two frames after mounting; a busy machine may stretch those frames.
const LOAD_WAIT = { timeout: 10_000 };

function setup(props: Partial<MarkdownEditorProps> = {}) {
  const ref = createRef<MarkdownEditorHandle>();
  const onChange = vi.fn();
  const all: MarkdownEditorProps = { value: '', onChange, ref, ...props };
  const utils = render(<MarkdownEditor {...all} />);
  const view = () => {
    const v = ref.current?.view;
    if (!v) throw new Error('no view');
    return v;
  };
  const rerender = (next: Partial<MarkdownEditorProps>) => {
    Object.assign(all, next);
    utils.rerender(<MarkdownEditor {...all} />);
  };
  return { ref, onChange, view, rerender, container: utils.container };
}

function key(target: HTMLElement, init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

describe('MarkdownEditor', () => {
  it('runs its Enter behaviour with renumbering and reports the whole text', () => {
    const { view, onChange } = setup({ value: '1. ab\n2. x', enterBehavior: 'divider' });
    act(() => view().dispatch({ selection: EditorSelection.cursor(5), userEvent: 'select' }));
    key(view().contentDOM, { key: 'Enter', code: 'Enter' });
    expect(onChange).toHaveBeenLastCalledWith('1. ab\n---\n2. \n3. x');
  });

  it('follows a new enterBehavior without losing text', () => {
    const { view, rerender } = setup({ value: '3. text', enterBehavior: 'divider' });
    rerender({ enterBehavior: 'space' });
    act(() => view().dispatch({ selection: EditorSelection.cursor(7), userEvent: 'select' }));
    key(view().contentDOM, { key: 'Enter', code: 'Enter' });
    expect(view().state.doc.toString()).toBe('3. text\n\n4. ');
  });

  it('gives onKeyDown the first look and stops consumed keys', () => {
    const onKeyDown = vi.fn((e: KeyboardEvent) => e.altKey);
    const { view, onChange } = setup({ value: '1. a', onKeyDown });
    act(() => view().dispatch({ selection: EditorSelection.cursor(4), userEvent: 'select' }));
    const consumed = key(view().contentDOM, { key: 'Enter', code: 'Enter', altKey: true });
    expect(consumed.defaultPrevented).toBe(true);
    expect(onChange).not.toHaveBeenCalled();
    key(view().contentDOM, { key: 'Enter', code: 'Enter' });
    expect(onKeyDown).toHaveBeenCalledTimes(2);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('replaces its document from outside without reporting it', () => {
    const { view, rerender, onChange } = setup({ value: 'old' });
    rerender({ value: '5. new' });
    expect(view().state.doc.toString()).toBe('5. new');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('remembers the caret per conversation', () => {
    const { view, rerender } = setup({ value: 'alpha text', conversationId: 'A' });
    act(() => view().dispatch({ selection: EditorSelection.cursor(3), userEvent: 'select' }));
    rerender({ value: 'beta', conversationId: 'B' });
    act(() => view().dispatch({ selection: EditorSelection.cursor(1), userEvent: 'select' }));
    rerender({ value: 'alpha text', conversationId: 'A' });
    expect(view().state.selection.main.head).toBe(3);
    rerender({ value: 'b', conversationId: 'B' });
    expect(view().state.selection.main.head).toBe(1);
  });

  it('puts the caret at the end of the first line for a fresh draft', () => {
    const seed = `1. ${'\n'.repeat(8)}`;
    const { view, rerender } = setup({ value: 'x', newConversationKey: 0 });
    rerender({ value: seed, newConversationKey: 1 });
    expect(view().state.selection.main.head).toBe(3);
    expect(view().hasFocus || document.activeElement === view().contentDOM).toBe(true);
    // Nothing and zero are not fresh drafts.
    act(() => view().dispatch({ selection: EditorSelection.cursor(8), userEvent: 'select' }));
    rerender({ newConversationKey: 0 });
    expect(view().state.selection.main.head).toBe(8);
  });

  it('is read-only and marked for assistive technology while disabled', () => {
    const { view, rerender } = setup({ value: 'x', disabled: true, ariaLabel: '输入' });
    const content = view().contentDOM;
    expect(content.getAttribute('contenteditable')).toBe('false');
    expect(content.getAttribute('aria-disabled')).toBe('true');
    expect(content.getAttribute('aria-label')).toBe('输入');
    expect(view().state.readOnly).toBe(true);
    rerender({ disabled: false });
    expect(content.getAttribute('contenteditable')).toBe('true');
    expect(content.hasAttribute('aria-disabled')).toBe(false);
  });

  it('turns Ctrl + wheel into zoom steps and consumes it', () => {
    const onFontZoom = vi.fn();
    const { view } = setup({ value: 'x', onFontZoom });
    const wheel = (deltaY: number, ctrlKey: boolean) => {
      const event = new WheelEvent('wheel', { deltaY, ctrlKey, bubbles: true, cancelable: true });
      view().contentDOM.dispatchEvent(event);
      return event;
    };
    expect(wheel(-100, true).defaultPrevented).toBe(true);
    wheel(100, true);
    expect(wheel(100, false).defaultPrevented).toBe(false);
    expect(onFontZoom.mock.calls).toEqual([[1], [-1]]);
  });

  it('pastes an address over selected plain text as a link', () => {
    const { view, onChange } = setup({ value: 'see docs here' });
    act(() => view().dispatch({ selection: EditorSelection.range(4, 8), userEvent: 'select' }));
    const paste = (text: string) => {
      const event = new Event('paste', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'clipboardData', { value: { getData: () => text } });
      act(() => {
        view().contentDOM.dispatchEvent(event);
      });
    };
    paste('www.example.org');
    expect(onChange).toHaveBeenLastCalledWith('see [docs](https://www.example.org) here');
    // Not an address: an ordinary paste over the selection.
    act(() => view().dispatch({ selection: EditorSelection.range(0, 3), userEvent: 'select' }));
    paste('look');
    expect(onChange).toHaveBeenLastCalledWith('look [docs](https://www.example.org) here');
    // A selection reaching into markup («k [d») is never wrapped.
    act(() => view().dispatch({ selection: EditorSelection.range(3, 7), userEvent: 'select' }));
    paste('https://a.b');
    expect(view().state.doc.toString()).toBe('loohttps://a.bocs](https://www.example.org) here');
  });

  it('shows a deferred value after the empty view, focused, untouchable until then, unreported', async () => {
    const { view, rerender, onChange } = setup({ value: 'first', deferValue: true, autoFocus: true });
    expect(view().state.doc.toString()).toBe('');
    expect(view().state.readOnly).toBe(true);
    expect(document.activeElement).toBe(view().contentDOM);
    // What arrives while it waits is what it loads; a fresh key then places the caret.
    rerender({ value: '1. new\nmore', newConversationKey: 7 });
    await waitFor(() => expect(view().state.doc.toString()).toBe('1. new\nmore'), LOAD_WAIT);
    expect(view().state.readOnly).toBe(false);
    expect(view().state.selection.main.head).toBe(6);
    expect(document.activeElement).toBe(view().contentDOM);
    expect(onChange).not.toHaveBeenCalled();
    // Once loaded, later values replace the text at once.
    rerender({ value: 'later' });
    expect(view().state.doc.toString()).toBe('later');
  });

  it('loads a deferred value at once when a key comes first, and the key acts on it', () => {
    const { view, onChange } = setup({ value: 'ab', deferValue: true });
    act(() => view().focus());
    key(view().contentDOM, { key: 'End', code: 'End', ctrlKey: true });
    expect(view().state.doc.toString()).toBe('ab');
    expect(view().state.selection.main.head).toBe(2);
    key(view().contentDOM, { key: 'Enter', code: 'Enter' });
    expect(onChange).toHaveBeenLastCalledWith(expect.stringMatching(/^ab\n/));
  });

  describe('a deferred value long enough to come in two steps', () => {
    // Numbered as the service wrote it, not as the editor would renumber it.
    const lines: string[] = [];
    for (let i = 0; lines.join('\n').length < SPLIT_LOAD_MIN_LENGTH * 2; i++)
      lines.push(`${i % 3}. 第 ${i} 条内容`);
    const long = lines.join('\n');

    it('ends up holding the value exactly, unreported, and the rest cannot be undone', async () => {
      const { view, onChange } = setup({ value: long, deferValue: true, autoFocus: true });
      await waitFor(() => expect(view().state.doc.length).toBeGreaterThan(0), LOAD_WAIT);
      await waitFor(() => expect(view().state.doc.toString()).toBe(long), LOAD_WAIT);
      expect(onChange).not.toHaveBeenCalled();
      expect(document.activeElement).toBe(view().contentDOM);
      act(() => view().dispatch({ changes: { from: 0, insert: 'x' }, userEvent: 'input.type' }));
      act(() => {
        undo(view());
      });
      expect(view().state.doc.toString()).toBe(long);
      act(() => {
        undo(view());
      });
      expect(view().state.doc.toString()).toBe(long);
    });

    it('takes in the rest at once when a key comes while only the first lines are shown', async () => {
      const { view } = setup({ value: long, deferValue: true, autoFocus: true });
      // The first step is seen as it lands: the rest waits at least for the next frame.
      await waitFor(() => expect(view().state.doc.length).toBeGreaterThan(0), LOAD_WAIT);
      expect(view().state.doc.length).toBeLessThan(long.length);
      key(view().contentDOM, { key: 'End', code: 'End', ctrlKey: true });
      expect(view().state.doc.toString()).toBe(long);
      expect(view().state.selection.main.head).toBe(long.length);
    });
  });

  it('marks its root for the page-wide shortcuts and modal autofocus', () => {
    const { container } = setup({ value: '', autoFocus: true });
    const root = container.firstElementChild as HTMLElement;
    expect(root.hasAttribute('data-markdown-editor')).toBe(true);
    expect(root.hasAttribute('data-autofocus')).toBe(true);
  });
});

const strictRef = createRef<MarkdownEditorHandle>();
let caretPlaced = false;

/** Like a caller that places the caret once, guarded against running twice. */
function PlacesCaretOnce() {
  useEffect(() => {
    if (caretPlaced) return;
    caretPlaced = true;
    strictRef.current?.setCursor(3);
  }, []);
  return <MarkdownEditor ref={strictRef} value={'1. \n\n'} />;
}

describe('MarkdownEditor under StrictMode', () => {
  it('keeps the caret and focus given once after mounting across the development double mount', () => {
    render(
      <StrictMode>
        <PlacesCaretOnce />
      </StrictMode>,
    );
    const view = strictRef.current?.view;
    expect(view?.state.selection.main.head).toBe(3);
    expect(document.activeElement).toBe(view?.contentDOM);
  });
});

describe('MarkdownEditor with a deferred value under StrictMode', () => {
  it('still waits for the first paint after the development double mount, then loads', async () => {
    const ref = createRef<MarkdownEditorHandle>();
    render(
      <StrictMode>
        <MarkdownEditor ref={ref} value="## 结果" deferValue autoFocus />
      </StrictMode>,
    );
    expect(ref.current?.view?.state.doc.toString()).toBe('');
    await waitFor(() => expect(ref.current?.view?.state.doc.toString()).toBe('## 结果'), LOAD_WAIT);
    expect(ref.current?.view?.state.readOnly).toBe(false);
    expect(document.activeElement).toBe(ref.current?.view?.contentDOM);
  });
});
