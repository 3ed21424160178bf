/**
 * Text with nothing but white space counts as empty everywhere a draft is checked. The composer
 * asks on every keystroke, so this stops at the first mark instead of trimming a copy.
 */
export function isBlank(text: string): boolean {
  return !/\S/.test(text);
}

/** A draft can be sent or parked: it has non-blank text and a conversation is active. */
export function isReadyToSend(draft: string, activeId: string | null | undefined): boolean {
  return !isBlank(draft) && !!activeId;
}

/**
 * The text that goes to the clipboard: the draft exactly as typed (trailing newlines
 * included), then a blank line and the fixed content when that content is not blank.
 */
export function composeFinalText(text: string, fixedContent: string | null | undefined): string {
  if (!fixedContent || isBlank(fixedContent)) return text;
  return `${text}\n\n${fixedContent}`;
}
