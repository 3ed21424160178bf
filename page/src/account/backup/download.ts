/** Long enough for the browser or the desktop host to have read the file before its URL goes. */
const URL_LIFETIME_MS = 60_000;

/**
 * Hands a file to the web view's ordinary download: a browser saves or asks as it is set
 * up to; the desktop host puts it in the downloads folder without replacing an earlier file.
 */
export function offerDownload(file: Blob, fileName: string): void {
  const url = URL.createObjectURL(file);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), URL_LIFETIME_MS);
}
