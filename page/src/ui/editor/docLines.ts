import type { Text } from '@codemirror/state';

const linesByDoc = new WeakMap<Text, readonly string[]>();

/**
 * The lines of a document as one array, built once per document. A keystroke in a long draft
 * asks for them twice (renumbering, then the parse window), and indexing an array is far cheaper
 * than walking a line iterator.
 */
export function docLines(doc: Text): readonly string[] {
  let lines = linesByDoc.get(doc);
  if (!lines) {
    lines = doc.toJSON();
    linesByDoc.set(doc, lines);
  }
  return lines;
}
