import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags as t } from '@lezer/highlight';

/**
 * Colours and size come from custom properties on the editor's wrapper
 * (`--md-text-color`, `--md-accent-color`, `--md-font-size`), so changing them
 * never rebuilds the editor or touches its history.
 */
const M = 'var(--md-accent-color)';

export const markdownHighlightStyle = HighlightStyle.define([
  { tag: t.heading1, fontSize: '1.5em', fontWeight: '700', lineHeight: '1.35', color: M },
  { tag: t.heading2, fontSize: '1.3em', fontWeight: '700', lineHeight: '1.35', color: M },
  { tag: t.heading3, fontSize: '1.15em', fontWeight: '600', color: M },
  { tag: [t.heading4, t.heading5, t.heading6], fontWeight: '600', color: M },
  { tag: t.strong, fontWeight: '700' },
  { tag: t.emphasis, fontStyle: 'italic' },
  {
    tag: t.monospace,
    fontFamily: 'var(--font-mono)',
    color: 'var(--color-accent)',
    backgroundColor: 'var(--color-surface)',
  },
  { tag: t.link, color: 'var(--color-accent)', textDecoration: 'underline' },
  { tag: t.url, color: 'var(--color-text-faint)', textDecoration: 'none' },
  { tag: t.quote, color: 'var(--color-text-soft)', fontStyle: 'italic' },
  { tag: [t.processingInstruction, t.labelName, t.string], color: 'var(--color-text-faint)' },
  { tag: t.contentSeparator, color: 'var(--color-text-faint)', fontWeight: '600' },
]);

export const markdownEditorTheme = EditorView.theme({
  '&': {
    color: 'var(--md-text-color)',
    fontSize: 'var(--md-font-size)',
    height: '100%',
    backgroundColor: 'transparent',
  },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': {
    fontFamily: 'var(--font-sans)',
    lineHeight: '1.6',
    overflow: 'auto',
  },
  '.cm-content': {
    padding: '10px 0',
    caretColor: 'var(--color-accent)',
  },
  '.cm-line': { padding: '0 12px' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--color-accent)' },
  // The mark may wrap the highlighter's own span for the same text: colour that too.
  '.cm-md-listmark, .cm-md-listmark *, .cm-md-bullet': { color: M },
  '.cm-md-quote': {
    background: `linear-gradient(${M}, ${M}) 12px 0 / 3px 100% no-repeat`,
    paddingLeft: 'calc(12px + 3px + 0.6em)',
    color: 'var(--color-text-soft)',
  },
  '.cm-md-codeblock': { backgroundColor: 'var(--color-surface)' },
  '.cm-md-hr': {
    display: 'inline-block',
    width: '100%',
    height: '0',
    verticalAlign: 'middle',
    borderTop: '1px solid var(--color-border-strong)',
  },
  '&.cm-md-disabled .cm-content': { cursor: 'default' },
});

export const markdownStyling = [syntaxHighlighting(markdownHighlightStyle), markdownEditorTheme];
