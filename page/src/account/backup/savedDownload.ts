/** The window event the desktop host sends once it has written a download to disk. */
export const DOWNLOAD_SAVED_EVENT = 'kesto:download-saved';

export interface SavedFile {
  fileName: string;
  /** The folder the file went to; null where only the browser knows it. */
  folder: string | null;
}

/**
 * The saved file when `savedPath` is where the host put the file offered as `offeredName`: the
 * same name, or the name with " (N)" before its extension that the host picks rather than
 * replacing an earlier file.
 */
export function savedAs(offeredName: string, savedPath: string): SavedFile | null {
  const cut = savedPath.lastIndexOf('/');
  if (cut < 0) return null;
  const fileName = savedPath.slice(cut + 1);
  const folder = savedPath.slice(0, cut) || '/';
  if (fileName === offeredName) return { fileName, folder };
  const dot = offeredName.lastIndexOf('.');
  const stem = dot > 0 ? offeredName.slice(0, dot) : offeredName;
  const extension = dot > 0 ? offeredName.slice(dot) : '';
  if (!fileName.startsWith(`${stem} (`) || !fileName.endsWith(`)${extension}`)) return null;
  const number = fileName.slice(stem.length + 2, fileName.length - extension.length - 1);
  return /^[1-9]\d*$/.test(number) ? { fileName, folder } : null;
}

/** Calls the listener with each path the desktop host reports saved; answers the removal. */
export function onDownloadSaved(listener: (path: string) => void): () => void {
  const target = globalThis.window;
  if (!target) return () => undefined;
  const handle = (event: Event) => {
    const path = (event as CustomEvent<{ path?: unknown }>).detail?.path;
    if (typeof path === 'string') listener(path);
  };
  target.addEventListener(DOWNLOAD_SAVED_EVENT, handle);
  return () => target.removeEventListener(DOWNLOAD_SAVED_EVENT, handle);
}
