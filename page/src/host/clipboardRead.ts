import { invokeHost, isDesktop } from './runtime';

/**
 * The clipboard's plain text, or the empty string when there is none or it may not be read.
 * The desktop host is asked first: a web view grants page scripts no clipboard reads of its own.
 */
export async function readClipboardText(): Promise<string> {
  if (isDesktop()) {
    try {
      return (await invokeHost('read_clipboard_text')) ?? '';
    } catch (error) {
      console.warn('[clipboard] the host could not read the clipboard', error);
    }
  }
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (!clipboard || typeof clipboard.readText !== 'function') return '';
  try {
    return await clipboard.readText();
  } catch {
    // Refused by the browser (no permission, no focus): the field's default stands in.
    return '';
  }
}
