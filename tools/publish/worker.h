// The service worker of a published site: sw.js, which keeps the page and the issue in the
// browser's cache from the first visit and the text as it is read, so that the site
// reads on when the network drops. It keeps a file under the site's own address for it alone
// (never one with a query) and only an answer of the site's own with status 200 and the type
// the file is.
// Its cache is named for what the files held, so that a new publish is a new worker (the
// browser looks for one each time the page is opened), which fills a cache of its own and
// deletes the old one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace site {

constexpr const char* kWorkerName = "sw.js";

// How the worker keeps a file of the site.
enum class Kept {
  kNot,                   // never: the network's alone
  kAtInstall,             // fetched when the worker installs, then taken from the cache (the
                          // page and its program, which change only with a new worker)
  kAtInstallFromNetwork,  // fetched at install, then asked of the network first (the issue,
                          // so that a new publish is seen at once)
  kAsRead,                // kept once read, asked of the network first (the text)
};

// A file the worker keeps: its name in the site ("text/003.html") and how.
struct KeptFile {
  std::string name;
  Kept kept = Kept::kAtInstall;
};

// A fingerprint of the files of a site, as they are written: 64-bit FNV-1a over each file's
// name and bytes, as 16 hexadecimal digits.
class ContentHash {
 public:
  void Add(std::string_view name, std::span<const uint8_t> bytes);
  std::string Hex() const;

 private:
  void Mix(const uint8_t* p, size_t n);
  uint64_t hash_ = 14695981039346656037ull;
};

// The text of sw.js for a site of `files`, its cache named after `version`.
std::string ServiceWorker(const std::vector<KeptFile>& files, const std::string& version);

}  // namespace site
