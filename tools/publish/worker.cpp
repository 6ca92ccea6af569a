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

// A file's one address, by which it is fetched and kept: the site's own, without a query.
function address(name) {
  return new URL(name, SCOPE).href;
}

// Whether `response` is the site's own answer for the file `name`: status 200, not redirected,
// and a page for a page and no page for anything else (a server's page of "not found" sent
// with 200, say). Nothing else is kept.
function fits(name, response) {
  if (response.status !== 200 || response.type !== 'basic' || response.redirected) return false;
  var page = /^text\/html/i.test(response.headers.get('Content-Type') || '');
  return /\.html$/.test(name) === page;
}

// The file `name` from the network, fetched anew past the browser's own cache, and kept when
// it fits; the answer whether kept or not.
function fetchAndKeep(name) {
  return fetch(new Request(address(name), {cache: 'no-cache', credentials: 'same-origin'}))
      .then(function (response) {
        if (!fits(name, response)) return response;
        var copy = response.clone();
        return caches.open(CACHE).then(function (cache) {
          return cache.put(address(name), copy);
        }).catch(function () { /* the answer stands; the cache keeps what it had */ })
            .then(function () { return response; });
      });
}

// The page, its program and the issue are fetched when the worker installs: all of them, as
// this publish wrote them, or the worker is not installed (a publish that replaces the site
// meanwhile takes the program's versioned files away, and the next visit tries again).
self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(AT_INSTALL.map(function (name) {
      return fetch(new Request(address(name), {cache: 'no-cache', credentials: 'same-origin'}))
          .then(function (response) {
            if (!fits(name, response)) throw new Error(name + ' answered ' + response.status);
            return cache.put(address(name), response);
          });
    }));
  }).then(function () {
    return self.skipWaiting();
  }, function (error) {
    return caches.delete(CACHE).then(function () { throw error; });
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
// issue of the site, another site, any address with a query), which is the network's alone.
// The page is asked for by its folder too, and with a query (index.html?issue=...) it is
// still the same page, which reads the query itself.
function fileOf(request) {
  if (request.method !== 'GET') return null;
  var url = new URL(request.url);
  var path = url.origin + url.pathname;
  if (path.indexOf(SCOPE) !== 0) return null;
  var name = path.slice(SCOPE.length);
  if (name === '' || name.charAt(name.length - 1) === '/') name += 'index.html';
  if (FILES.indexOf(name) < 0) return null;
  if (url.search && !(request.mode === 'navigate' && name === 'index.html')) return null;
  return name;
}

function kept(name) {
  return caches.open(CACHE).then(function (cache) {
    return cache.match(address(name));
  });
}

function fromCache(name) {
  return kept(name).then(function (found) {
    return found || fetchAndKeep(name);
  });
}

// The network's answer, kept for the next time; the kept one when the network cannot answer.
function fromNetwork(name) {
  return fetchAndKeep(name).catch(function (error) {
    return kept(name).then(function (found) {
      if (found) return found;
      throw error;
    });
  });
}

// A navigation may not be answered with a redirected answer: the browser is left to follow
// the redirect itself.
self.addEventListener('fetch', function (event) {
  var name = fileOf(event.request);
  if (name === null) return;
  var answer = FIRST_FROM_NETWORK.indexOf(name) >= 0 ? fromNetwork(name) : fromCache(name);
  event.respondWith(answer.then(function (response) {
    return response.redirected && event.request.mode === 'navigate' ? fetch(event.request) :
                                                                        response;
  }));
});
)js";

// Declares one JavaScript array, a name to a line. An empty `names` still gives a declared, empty
// array, which the script needs: its body calls FILES.map, FILES.indexOf and
// FIRST_FROM_NETWORK.indexOf without testing that the lists exist.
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

// The exclusive or comes before the multiplication, which is what makes this FNV-1a. The product
// wraps modulo 2^64, as unsigned arithmetic may. Only `hash_` carries over between calls, so bytes
// mixed in two pieces count the same as in one; Add has to mark the boundaries itself.
void ContentHash::Mix(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    hash_ ^= p[i];
    hash_ *= 1099511628211ull;
  }
}

// The files' order counts too: the same files added in another order give another fingerprint, and
// so another cache name.
void ContentHash::Add(std::string_view name, std::span<const uint8_t> bytes) {
  // The name with its end and the size before the bytes, so that no two sites run together.
  Mix(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  const uint8_t end = 0;
  Mix(&end, 1);
  uint64_t size = bytes.size();
  // Eight bytes go in, lowest first, whatever the machine's byte order or the width of size_t. A
  // file of 300 bytes, 0x12C, mixes 2C, 01 and six zeros.
  for (int i = 0; i < 8; ++i, size >>= 8) {
    const auto b = static_cast<uint8_t>(size & 0xFF);
    Mix(&b, 1);
  }
  // An empty file mixes nothing here, yet still changes the fingerprint through its name and size.
  Mix(bytes.data(), bytes.size());
}

std::string ContentHash::Hex() const {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  // From the top four bits down to the lowest, 16 steps in all, so leading zeros are kept and the
  // text has one fixed length.
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash_ >> shift) & 0xF];
  return out;
}

std::string ServiceWorker(const std::vector<KeptFile>& files, const std::string& version) {
  std::string out =
      "// The offline copy of this site, written by movrakit publish with it: the page, its\n"
      "// program and the issue are kept in the browser's cache from the first visit, and the\n"
      "// issue's text as it is read, so that the issue reads on when the network drops. The\n"
      "// issue and its text are asked of the network first, so that a new publish is seen at\n"
      "// once; the page and its program come from the cache, and a new publish, being a new\n"
      "// worker, fetches them anew.\n"
      "'use strict';\n";
  out += "var VERSION = ";
  pc::AppendJsonString(out, version);
  out += ";\n";
  std::vector<std::string> all, install, first;
  for (const KeptFile& f : files) {
    if (f.kept == Kept::kNot) continue;
    all.push_back(f.name);
    if (f.kept == Kept::kAtInstall || f.kept == Kept::kAtInstallFromNetwork) {
      install.push_back(f.name);
    }
    if (f.kept == Kept::kAtInstallFromNetwork || f.kept == Kept::kAsRead) first.push_back(f.name);
  }
  AppendList(out, "FILES", all);
  AppendList(out, "AT_INSTALL", install);
  AppendList(out, "FIRST_FROM_NETWORK", first);
  out += kWorkerBody;
  return out;
}

}  // namespace site
