/**
 * The text that goes to the clipboard: the draft exactly as typed (trailing newlines
 * included), then a blank line and the fixed content when that content is not blank.
 */
export function composeFinalText(text: string, fixedContent: string | null | undefined): string {
  if (!fixedContent || fixedContent.trim() === '') return text;
  return `${text}\n\n${fixedContent}`;
}
