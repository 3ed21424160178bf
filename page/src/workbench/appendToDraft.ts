/**
 * Puts text back into the composer below what is already there: the draft loses its trailing
 * white space and gets a blank line before the text. A draft that is only white space (the
 * bottom padding after a send, say) is replaced by the text.
 */
export function appendToDraft(draft: string, text: string): string {
  if (draft.trim() === '') return text;
  return `${draft.trimEnd()}\n\n${text}`;
}
