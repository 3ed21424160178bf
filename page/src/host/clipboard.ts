import { invokeHost, isDesktop } from './runtime';

export const CLIPBOARD_REFUSED = '复制失败：浏览器拒绝了剪贴板写入';

/** The old way: select the text in an invisible field and ask the document to copy it. */
function copyThroughHiddenField(text: string): void {
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.setAttribute('aria-hidden', 'true');
  Object.assign(field.style, { position: 'fixed', top: '0', left: '0', opacity: '0', pointerEvents: 'none' });
  document.body.appendChild(field);
  let copied = false;
  try {
    field.select();
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  } finally {
    field.remove();
  }
  if (!copied) throw new Error(CLIPBOARD_REFUSED);
}

/**
 * Puts plain text on the system clipboard: through the desktop host when there is one, then the
 * asynchronous clipboard, then a hidden text field. Fails with an error whose message can be shown.
 */
export async function writeClipboard(text: string): Promise<void> {
  if (isDesktop()) {
    try {
      await invokeHost('plugin:clipboard-manager|write_text', { text });
      return;
    } catch {
      // The host could not do it; the web view's own clipboard may still work.
    }
  }
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') {
    await clipboard.writeText(text);
    return;
  }
  copyThroughHiddenField(text);
}
