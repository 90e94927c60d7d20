// The game's files, cached on the first visit and served from the cache from then on, so the game starts
// with no network. The cache is named after the release: a new release installs its own cache and, once it
// takes over, the old one is deleted.
const CACHE = 'cannonhold-@VERSION@';
const FILES = [@PRECACHE@];

self.addEventListener('install', (event) => {
  // cache: 'reload' so a file the browser's HTTP cache still holds from the last release is not reused.
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((n) => n.startsWith('cannonhold-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  // The query only carries the game's command line: the page is the same file for every query.
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      cache.match(req, { ignoreSearch: true }).then((hit) => hit || fetch(req))));
});
