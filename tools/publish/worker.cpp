// sw.js: the lists of the files and the cache's name are written into the script, so that
// the browser, which compares a worker's script byte for byte with the one it has, takes a
// new publish for a new worker.
#include "tools/publish/worker.h"

#include "console/pc/json.h"

namespace site {

namespace {

// Everything of the worker but its lists. Files are named relative to the worker's scope,
// the site's folder, so that the site works at any address.
constexpr const char* kWorkerBody = R"js(
// The cache of this site and of this publish; the caches of other sites on the same server
// have other scopes in their names and are left alone.
var SCOPE = self.registration.scope;
var PREFIX = 'movra ' + SCOPE + ' ';
var CACHE = PREFIX + VERSION;

function address(name) {
  return new URL(name, SCOPE).href;
}

// Everything is fetched anew for the cache, past the browser's own cache of the files.
self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (name) {
      return new Request(address(name), {cache: 'no-cache'});
    }));
  }).then(function () {
    return self.skipWaiting();
  }));
});

// The new worker takes over at once and deletes the caches of the publishes before it.
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf(PREFIX) === 0 && name !== CACHE;
    }).map(function (name) {
      return caches.delete(name);
    }));
  }).then(function () {
    return self.clients.claim();
  }));
});

// The name of the published file that `request` asks for, or null for anything else (another
// issue of the site, another site), which is the network's alone. A page is asked for by its
// folder too, and with a query (index.html?issue=...) it is still the same page.
function fileOf(request) {
  if (request.method !== 'GET') return null;
  var url = new URL(request.url);
  var path = url.origin + url.pathname;
  if (path.indexOf(SCOPE) !== 0) return null;
  if (url.search && request.mode !== 'navigate') return null;
  var name = path.slice(SCOPE.length);
  if (name === '' || name.charAt(name.length - 1) === '/') name += 'index.html';
  return FILES.indexOf(name) >= 0 ? name : null;
}

function fromCache(request, name) {
  return caches.open(CACHE).then(function (cache) {
    return cache.match(address(name));
  }).then(function (kept) {
    return kept || fetch(request);
  });
}

// The network's answer, kept for the next time; the kept one when the network cannot answer.
function fromNetwork(request, name) {
  return fetch(request).then(function (response) {
    if (response.ok && response.type === 'basic') {
      var copy = response.clone();
      caches.open(CACHE).then(function (cache) {
        return cache.put(address(name), copy);
      }).catch(function () { /* the page has its answer; the cache keeps the older one */ });
    }
    return response;
  }, function (error) {
    return caches.open(CACHE).then(function (cache) {
      return cache.match(address(name));
    }).then(function (kept) {
      if (kept) return kept;
      throw error;
    });
  });
}

self.addEventListener('fetch', function (event) {
  var name = fileOf(event.request);
  if (name === null) return;
  event.respondWith(FIRST_FROM_NETWORK.indexOf(name) >= 0 ? fromNetwork(event.request, name) :
                    fromCache(event.request, name));
});
)js";

void AppendList(std::string& out, const char* variable, const std::vector<std::string>& names) {
  out += "var ";
  out += variable;
  out += " = [";
  for (size_t i = 0; i < names.size(); ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    pc::AppendJsonString(out, names[i]);
  }
  out += "\n];\n";
}

}  // namespace

void ContentHash::Mix(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    hash_ ^= p[i];
    hash_ *= 1099511628211ull;
  }
}

void ContentHash::Add(std::string_view name, std::span<const uint8_t> bytes) {
  // The name with its end and the size before the bytes, so that no two sites run together.
  Mix(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  const uint8_t end = 0;
  Mix(&end, 1);
  uint64_t size = bytes.size();
  for (int i = 0; i < 8; ++i, size >>= 8) {
    const auto b = static_cast<uint8_t>(size & 0xFF);
    Mix(&b, 1);
  }
  Mix(bytes.data(), bytes.size());
}

std::string ContentHash::Hex() const {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash_ >> shift) & 0xF];
  return out;
}

std::string ServiceWorker(const std::vector<KeptFile>& files, const std::string& version) {
  std::string out =
      "// The offline copy of this site, written by movrakit publish with it: every file of the\n"
      "// site is kept in the browser's cache after the first visit, so that the issue reads on\n"
      "// when the network drops. The issue and its text are asked of the network first, so\n"
      "// that a new publish is seen at once; the page and its program come from the cache,\n"
      "// and a new publish, being a new worker, fetches them anew.\n"
      "'use strict';\n";
  out += "var VERSION = ";
  pc::AppendJsonString(out, version);
  out += ";\n";
  std::vector<std::string> all, first;
  for (const KeptFile& f : files) {
    all.push_back(f.name);
    if (f.networkFirst) first.push_back(f.name);
  }
  AppendList(out, "FILES", all);
  AppendList(out, "FIRST_FROM_NETWORK", first);
  out += kWorkerBody;
  return out;
}

}  // namespace site
