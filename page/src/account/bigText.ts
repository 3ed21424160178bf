/**
 * Large texts (a whole library's JSON) handed between a worker and the browser in slices. WebKit
 * copies the bytes of a blob made or read in a worker on the page's thread, so one blob of 100 MB
 * holds it for a quarter of a second; slices of a few megabytes are separate, short copies.
 */
/** Characters of a text, or bytes of a blob, per slice. */
export const SLICE_SIZE = 2 * 1024 * 1024;

/** The text as one blob made of slices; never cuts a character in two. */
export function textToBlob(text: string, type: string, sliceSize = SLICE_SIZE): Blob {
  const parts: Blob[] = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(start + sliceSize, text.length);
    const last = text.charCodeAt(end - 1);
    // A slice never ends between the two halves of a character: it stops before it, or, when the
    // character would be all of it, takes it whole.
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end += end - 1 > start ? -1 : 1;
    parts.push(new Blob([text.slice(start, end)]));
    start = end;
  }
  return new Blob(parts, { type });
}

/** A blob's UTF-8 text (a leading byte order mark dropped, as Blob.text does), read slice by slice. */
export async function blobToText(blob: Blob, sliceSize = SLICE_SIZE): Promise<string> {
  // A small one is read whole, as ever.
  if (!(blob.size > sliceSize)) return blob.text();
  const decoder = new TextDecoder();
  const pieces: string[] = [];
  for (let start = 0; start < blob.size; start += sliceSize) {
    const bytes = await blob.slice(start, start + sliceSize).arrayBuffer();
    pieces.push(decoder.decode(bytes, { stream: true }));
  }
  pieces.push(decoder.decode());
  return pieces.join('');
}

/** An answer's text, taken in as it streams rather than handed over whole at the end. */
export async function responseText(response: Response): Promise<string> {
  if (!response.body) return response.text();
  const decoder = new TextDecoder();
  const pieces: string[] = [];
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(decoder.decode(value, { stream: true }));
  }
  pieces.push(decoder.decode());
  return pieces.join('');
}
