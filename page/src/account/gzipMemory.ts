// Whether the sync service takes gzip-compressed pushes, as it last said. Kept across starts, so
// that the first push of a session is compressed even when the pull before it could not be made.
const KEY = 'kesto.syncTakesGzip';

let inMemory: string | null = null;

function stored(): string | null {
  try {
    return globalThis.localStorage?.getItem(KEY) ?? inMemory;
  } catch {
    return inMemory;
  }
}

/** The service at `baseUrl` said in its last answer that it takes gzip. */
export function takesGzipAt(baseUrl: string): boolean {
  return stored() === baseUrl;
}

/** Notes what an answer of the service at `baseUrl` said. */
export function noteTakesGzip(baseUrl: string, takes: boolean): void {
  if (!takes && stored() !== baseUrl) return;
  inMemory = takes ? baseUrl : null;
  try {
    if (takes) globalThis.localStorage?.setItem(KEY, baseUrl);
    else globalThis.localStorage?.removeItem(KEY);
  } catch {
    // a store that refuses keeps the memory for this page only
  }
}
