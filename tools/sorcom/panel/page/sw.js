// The page's service worker: the page's own files are fetched from the panel as always,
// and a copy is kept, so that a tab opened or reloaded after the panel ended still shows
// the page, which then says that the panel is not running (rather than the browser's
// "cannot be reached"). Calls of the API are never answered from the copy.
const CACHE = 'sorcom-panel-page';
const FILES = ['/', '/app.js', '/api.js', '/banks.js', '/dialogs.js', '/format.js', '/live.js', '/pictures.js', '/style.css'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.startsWith('/api/')) return;
  e.respondWith(fetch(e.request).then((res) => {
    if (res.ok) {
      const copy = res.clone();
      caches.open(CACHE).then((c) => c.put(url.pathname, copy));
    }
    return res;
  }).catch(() => caches.match(url.pathname).then((r) => r || caches.match('/'))));
});
