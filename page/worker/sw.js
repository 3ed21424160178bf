// The offline worker of the web runtime. It keeps the page build it was made with, so the page
// opens with the server gone, and the document always comes from the server while the server
// answers, so a new build shows on the next start. A new build brings a new worker (its build id
// differs), which takes over at once and drops the copies kept for earlier builds.
//
// The build puts `const KESTO_BUILD = { id, files }` in front of this script: the build id and
// the page's files, relative to the worker.

const CACHE_PREFIX = 'kesto-page-';
const CACHE = `${CACHE_PREFIX}${KESTO_BUILD.id}`;
const scope = self.registration.scope;
const ENTRY = new URL('index.html', scope).href;

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      // "reload": the copies kept must be this build's files, never older ones from the HTTP cache.
      await cache.addAll(
        KESTO_BUILD.files.map((file) => new Request(new URL(file, scope), { cache: 'reload' })),
      );
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(CACHE_PREFIX) && name !== CACHE) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

// Chromium can leave a worker that asked to skip waiting parked when a request reaches the
// outgoing worker at that moment; the page then asks again.
self.addEventListener('message', (event) => {
  if (event.data === 'kesto-take-over') event.waitUntil(self.skipWaiting());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  // Only the page's own files: the account service, AI providers and writes go straight out.
  if (request.method !== 'GET' || !request.url.startsWith(scope)) return;
  event.respondWith(request.mode === 'navigate' ? documentFromServer(request) : keptFileFirst(request));
});

async function documentFromServer(request) {
  try {
    return await fetch(request);
  } catch (unreachable) {
    // Every path of the page opens the entry document, as the server and the desktop host do.
    const kept = await caches.match(ENTRY, { cacheName: CACHE });
    if (kept) return kept;
    throw unreachable;
  }
}

// File names under assets/ carry a content hash, and the rest belongs to this build anyway.
// Vary is ignored: servers vary on Origin, which the page's module scripts send and the
// worker's own requests at install did not, yet the files are the same.
// Lookups never open the cache by name: opening creates it, and a worker a newer build replaced
// may still be answering a request, which would bring back the copy the new worker just dropped.
async function keptFileFirst(request) {
  const kept = await caches.match(request, { cacheName: CACHE, ignoreVary: true });
  return kept ?? fetch(request);
}
