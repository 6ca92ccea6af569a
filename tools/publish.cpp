// movrakit publish. The issue is taken from a folder, a data file or a manifest (packed
// first), checked as `movrakit check` checks it, and written with the built web page into a
// new folder beside the site's, which is then renamed into its place: a site is whole or not
// there, never half written. One publish at a time writes a site: a lock file beside it is
// held for the whole of it, and a second publish waits for it a bounded time.
//
// The site's folder keeps a listing of the files publish wrote there, each with its size and
// hash; a later publish knows the folder as its own by it, and replaces a file of it only
// while the file is still what was written and its name is one publish writes. Every other
// entry of the folder (back issues beside the current one) is carried into the new site, a
// folder as a new folder and a file by a second name for it; nothing is carried across a
// mount point, which is refused, and links are carried as links, never followed. Once the new
// site is in place, the old folder is emptied of exactly what publish wrote or carried, as it
// was then: whatever came or changed in it meanwhile is moved into the new site, and a folder
// is removed only once it is empty. A folder that holds files publish did not write is
// refused unless --force is given, and the root folder, the home folder and the current
// folder (or one that holds them) never are a site.
#include "tools/publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "cli/options.h"
#include "cli/reader.h"
#include "files/files.h"
#include "files/write.h"
#include "tools/kit/check.h"
#include "tools/kit/pack.h"
#include "tools/publish/edition.h"
#include "tools/publish/worker.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "movrakit publish";

// The files of the built web page, copied as they are (the two HTML pages with the program's
// versioned name in them).
constexpr const char* kPageFiles[] = {
    "index.html", "embed.html", "address.js", "movra.js", "movra.wasm", "offline.js",
};

// The program's two files. The site's own pages load them under names that carry a hash of
// both (movra.HASH.js, movra.HASH.wasm), so that a page only ever runs the script and the
// WebAssembly of one publish, whatever a cache or a publish in between holds; the plain names
// are written too, for pages of one's own in the site.
constexpr const char* kProgramScript = "movra.js";
constexpr const char* kProgramWasm = "movra.wasm";
// The pages that load the program: the tag that does it, as the build writes it.
constexpr const char* kProgramPages[] = {"index.html", "embed.html"};
constexpr std::string_view kProgramTag = "<script src=\"movra.js\"";

// The listing of what publish wrote, in the site's folder: its first line says whose it is,
// each line after it names one file publish wrote as "SIZE HASH NAME" (a publish before the
// sizes and hashes wrote the names alone, which are still read).
constexpr const char* kListingName = ".movrakit-site";
constexpr const char* kListingHeader =
    "# written by movrakit publish, which replaces these files when it publishes here again";

// The new site is written in a sibling folder named SITE + this + six random characters; one
// that a publish killed on its way left behind is removed by the next publish to SITE.
constexpr const char* kPartialInfix = ".movrakit-publish-";
// The old site's folder, when something in it could not be removed or moved into the new site
// (it came or changed during the publish under a name the new site took): kept beside the
// site under this name, which no publish removes.
constexpr const char* kKeptInfix = ".movrakit-kept-";
// The lock beside the site, held by the publish writing it, with that publish's process id.
constexpr const char* kLockSuffix = ".movrakit-lock";
constexpr int kDefaultWaitSeconds = 60;

// The most publish writes for a site without --force: the page, the issue and its edition
// (what the site held besides is not counted).
constexpr uint64_t kSiteBudget = uint64_t{64} << 20;

constexpr cli::OptionSpec kOptions[] = {
    {"output", 'o', true},
    {"force", 'f', false},
    {"page", 0, true},
    {"wait", 0, true},
};

constexpr const char* kHelp =
    "Usage: movrakit publish ISSUE -o SITE [--force] [--wait SECONDS]\n"
    "Writes a folder ready for any static web server: the web page that reads the issue\n"
    "(index.html, address.js, the program as movra.HASH.js and movra.HASH.wasm, and as\n"
    "movra.js and movra.wasm for pages of one's own, offline.js), an example of the\n"
    "reader in a page of one's own (embed.html) and the issue beside them as\n"
    "ARTICLES.DAT.\n"
    "\n"
    "Beside them go the issue as HTML, for readers without JavaScript, screen readers\n"
    "and search engines (text/index.html, the entries in the order of the magazine's\n"
    "sections, and a page for each entry with its colours and its code page 437 art as\n"
    "text; a body that several entries share is written once), which the page links to;\n"
    "and a service worker (sw.js) that keeps the page and the issue in the browser after\n"
    "the first visit, and the text's pages as they are read, so that the issue reads on\n"
    "when the network drops, and that a new publish replaces.\n"
    "\n"
    "ISSUE is a folder holding ARTICLES.DAT, an issue's data file under any name, or a\n"
    "manifest (.toml), which is packed first. An issue in which movrakit check finds an\n"
    "error is not published, nor one whose site would be more than 64 MiB.\n"
    "\n"
    "Options:\n"
    "  -o, --output SITE  the folder to write (made if it is not there)\n"
    "  -f, --force        publish even an issue with errors or a site of more than\n"
    "                     64 MiB, or into a folder that holds files publish did not\n"
    "                     write (they are kept, but for those under the names of the\n"
    "                     site's own files)\n"
    "      --page DIR     the built web page to copy (default: the one installed with\n"
    "                     movrakit, or the one its build made)\n"
    "      --wait SECONDS how long to wait for another publish to the same site to\n"
    "                     end (default 60)\n"
    "  -h, --help         show this help and exit\n"
    "\n"
    "The site is written beside SITE and renamed into its place, so it is whole or not\n"
    "there; one publish at a time writes it (SITE.movrakit-lock beside it says which).\n"
    "SITE keeps a listing of the files publish wrote (.movrakit-site), with their sizes\n"
    "and hashes, and publish replaces only those of them that are still as it wrote\n"
    "them; any other file in it (back issues) is kept, links as links. A file system\n"
    "mounted inside SITE is refused. The root folder, the home folder and the current\n"
    "folder are never a site.\n"
    "\n"
    "Try the site with: python3 -m http.server -d SITE\n";

// Where the web page is, found from where movrakit itself is: installed, it is in
// share/movra/web beside bin/; in a build folder, web/ beside tools/. Nothing of the folder it
// was built in is kept in the program.
fs::path DefaultPageDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "web";
  const fs::path prefix = self.parent_path().parent_path();
  for (const fs::path& candidate : {prefix / "share" / "movra" / "web", prefix / "web"}) {
    if (fs::is_regular_file(candidate / kPageFiles[0], ec)) return candidate;
  }
  return prefix / "share" / "movra" / "web";
}

int Failed(const std::string& message) {
  // What the message quotes (a path from a file system error, say) is shown as check shows it.
  std::cerr << kCommand << ": " << cli::Printable(message) << "\n";
  return cli::kExitFailed;
}

std::string Shown(const fs::path& path) {
  return cli::Printable(path.string());
}

bool IsManifest(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".toml";
}

// The issue's bytes from a folder, a data file or a manifest; `name` is how messages call it.
std::optional<std::vector<uint8_t>> ReadIssue(const fs::path& operand, std::string& name,
                                              std::string& error) {
  std::error_code ec;
  if (fs::is_regular_file(operand, ec) && IsManifest(operand)) {
    name = Shown(operand);
    const kit::PackResult packed = kit::PackManifest(operand);
    for (const kit::Message& m : packed.messages) std::cerr << kit::FormatMessage(m) << "\n";
    if (!packed.Ok()) {
      const int errors = kit::CountOf(packed.messages, kit::Severity::kError);
      error = name + " could not be packed (" + std::to_string(errors) +
              (errors == 1 ? " error" : " errors") + "); nothing written";
      return std::nullopt;
    }
    return packed.bytes;
  }
  const std::optional<cli::IssueLocation> location = cli::LocateIssue(operand, error);
  if (!location) return std::nullopt;
  const std::optional<fs::path> file = cli::FindIssueFile(*location, error);
  if (!file) return std::nullopt;
  name = Shown(*file);
  return files::ReadFile(*file, error);
}

// Whether `inner` is `outer` or lies inside it; both absolute and free of "." and "..".
bool SameOrInside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last part of a path ending in a slash
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// A path as the system sees it: absolute, with its links and "." and ".." resolved as far as
// it exists.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) full = fs::absolute(path, ec).lexically_normal();
  if (!full.has_filename() && full != full.root_path()) full = full.parent_path();
  return full;
}

// Why `site` can never be a site's folder, or "" when it can be: the rename that puts a site
// in place would take the root, the home folder or the folder the shell stands in.
std::string RefusedSite(const fs::path& site) {
  if (site == site.root_path()) {
    return "the root folder is never a site: name a folder of its own for it";
  }
  std::vector<fs::path> homes;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) homes.push_back(home);
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
    homes.push_back(user->pw_dir);
  }
  for (const fs::path& home : homes) {
    if (SameOrInside(Resolved(home), site)) {
      return Shown(site) + " is the home folder or holds it, and is never a site: name a " +
             "folder of its own for it";
    }
  }
  std::error_code ec;
  if (SameOrInside(Resolved(fs::current_path(ec)), site)) {
    return Shown(site) + " is the current folder or holds it: publish puts a new folder in " +
           "its place, so name it from outside (cd ..)";
  }
  return "";
}

// --- What publish writes ----------------------------------------------------------------------

bool IsHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "movra.HASH.js" or "movra.HASH.wasm": the program's files under their versioned names.
bool IsVersionedProgram(std::string_view name) {
  constexpr std::string_view kStart = "movra.";
  if (!name.starts_with(kStart)) return false;
  name.remove_prefix(kStart.size());
  for (std::string_view end : {".js", ".wasm"}) {
    if (name.size() == 16 + end.size() && name.ends_with(end) && IsHex(name.substr(0, 16))) {
      return true;
    }
  }
  return false;
}

// Whether publish writes a file of this name (relative to the site): the names a listing can
// make publish replace. Anything else a listing names is kept, whatever the listing says.
bool IsPublishName(const std::string& name) {
  for (const char* file : kPageFiles) {
    if (name == file) return true;
  }
  if (name == cli::kIssueFileName || name == site::kWorkerName || IsVersionedProgram(name)) {
    return true;
  }
  const std::string folder = std::string(site::kEditionFolder) + "/";
  if (!name.starts_with(folder)) return false;
  const std::string page = name.substr(folder.size());
  if (page == site::kEditionStyle || page == site::kEditionIndex) return true;
  return page.size() == 8 && page.ends_with(".html") &&
         std::all_of(page.begin(), page.begin() + 3, [](char c) { return c >= '0' && c <= '9'; });
}

std::string FileHash(std::span<const uint8_t> bytes) {
  site::ContentHash hash;
  hash.Add("", bytes);
  return hash.Hex();
}

// What the listing says of a file publish wrote: its size and hash, or neither (a listing of a
// publish before they were kept).
struct Listed {
  bool sized = false;
  uint64_t size = 0;
  std::string hash;
};

// The files the listing in `site` says publish wrote there, or nothing when the folder has
// no listing of publish's.
std::optional<std::map<std::string, Listed>> ReadListing(const fs::path& site) {
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes =
      files::ReadFile(site / kListingName, error, 1 << 20);
  if (!bytes) return std::nullopt;
  const std::string text(bytes->begin(), bytes->end());
  const std::string header = std::string(kListingHeader) + "\n";
  if (text.compare(0, header.size(), header) != 0) return std::nullopt;
  std::map<std::string, Listed> names;
  for (size_t at = header.size(); at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const size_t second = space == std::string::npos ? space : line.find(' ', space + 1);
    const std::optional<long long> size =
        space == std::string::npos ? std::nullopt
                                   : cli::ParseInteger(line.substr(0, space), 0, 1ll << 40);
    if (size && second == space + 17 && IsHex(line.substr(space + 1, 16))) {
      names[line.substr(second + 1)] = {true, static_cast<uint64_t>(*size),
                                        line.substr(space + 1, 16)};
    } else {
      names[line] = {};
    }
  }
  return names;
}

// --- The site's folder as a publish finds it ----------------------------------------------------

// A file as it was when publish looked at it: the same file, unchanged since, has all of this.
struct Seen {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime = 0;
  mode_t type = 0;
};

int64_t Nanoseconds(const struct timespec& t) {
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

Seen SeenOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), st.st_mode & S_IFMT};
}

bool StillAsSeen(const struct stat& st, const Seen& seen) {
  const Seen now = SeenOf(st);
  return now.dev == seen.dev && now.ino == seen.ino && now.size == seen.size &&
         now.mtime == seen.mtime && now.type == seen.type;
}

// Whether the folder `path` (of `st`) is where another file system is mounted, inside a
// folder on the device `parentDev`.
bool IsMountPoint(const fs::path& path, const struct stat& st, dev_t parentDev) {
  if (st.st_dev != parentDev) return true;
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  return false;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The names in the folder `path`, or nothing with errno set: never those of a folder a link
// at `path` points to.
std::optional<std::vector<std::string>> Entries(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return std::nullopt;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int saved = errno;
  closedir(dir);
  errno = saved;
  if (saved != 0) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

// The old site as publish found it: which of its files are publish's own (listed, under a
// name publish writes, and as the listing says it wrote them), and what else is there.
struct OldSite {
  bool listed = false;
  std::map<std::string, Seen> ours;  // publish's files, removed once the new site is in place
  std::vector<std::string> entries;  // the top-level entries
};

class SiteScan {
 public:
  SiteScan(const fs::path& site, const std::optional<std::map<std::string, Listed>>& listing)
      : site_(site), listing_(listing) {}

  bool Scan(OldSite& old, std::string& error) {
    struct stat st {};
    if (lstat(site_.c_str(), &st) != 0) {
      error = "cannot read the folder " + Shown(site_) + ": " + std::strerror(errno);
      return false;
    }
    old.listed = listing_.has_value();
    const std::optional<std::vector<std::string>> names = Entries(site_);
    if (!names) {
      error = "cannot read the folder " + Shown(site_) + ": " + std::strerror(errno);
      return false;
    }
    old.entries = *names;
    return Folder("", st, old, error);
  }

 private:
  // The folder `rel` of the site (of `st`), and everything in it.
  bool Folder(const std::string& rel, const struct stat& st, OldSite& old, std::string& error) {
    const fs::path path = rel.empty() ? site_ : site_ / rel;
    // Emptying the old folder once the new site is in place needs it writable: publish makes
    // it so where it is the folder's owner, and refuses now where it is not.
    if (access(path.c_str(), W_OK | X_OK) != 0 && st.st_uid != geteuid() && geteuid() != 0) {
      error = "cannot replace the site " + Shown(site_) + ": the folder " + Shown(path) +
              " is not writable and not yours, so its old files could not be removed";
      return false;
    }
    const std::optional<std::vector<std::string>> names = Entries(path);
    if (!names) {
      error = "cannot read the folder " + Shown(path) + ": " + std::strerror(errno);
      return false;
    }
    for (const std::string& name : *names) {
      const std::string sub = Joined(rel, name);
      const fs::path at = site_ / sub;
      struct stat es {};
      if (lstat(at.c_str(), &es) != 0) {
        error = "cannot read " + Shown(at) + ": " + std::strerror(errno);
        return false;
      }
      if (S_ISDIR(es.st_mode)) {
        if (IsMountPoint(at, es, st.st_dev)) {
          error = Shown(at) + " is a mount point (another file system is mounted there); " +
                  "publish never copies across one nor removes through one: unmount it, or " +
                  "put it outside the site and link to it";
          return false;
        }
        if (!Folder(sub, es, old, error)) return false;
      } else if (S_ISREG(es.st_mode)) {
        if (IsOurs(sub, at, es)) old.ours[sub] = SeenOf(es);
      } else if (!S_ISLNK(es.st_mode)) {
        error = Shown(at) + " is neither a file, a link nor a folder: publish cannot keep it";
        return false;
      }
    }
    return true;
  }

  // Whether the regular file `rel` is one publish wrote and that is still as it wrote it.
  bool IsOurs(const std::string& rel, const fs::path& path, const struct stat& st) {
    if (!listing_) return false;
    if (rel == kListingName) return true;  // its own, which the new listing replaces
    if (!IsPublishName(rel)) return false;
    const auto it = listing_->find(rel);
    if (it == listing_->end()) {
      // A listing of a publish before the sizes and hashes named the edition's folder alone.
      const auto folder = listing_->find(site::kEditionFolder);
      return rel.starts_with(std::string(site::kEditionFolder) + "/") &&
             folder != listing_->end() && !folder->second.sized;
    }
    if (!it->second.sized) return rel.find('/') == std::string::npos;
    if (static_cast<uint64_t>(st.st_size) != it->second.size) return false;
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = files::ReadFile(path, error);
    return bytes && FileHash(*bytes) == it->second.hash;
  }

  fs::path site_;
  const std::optional<std::map<std::string, Listed>>& listing_;
};

// --- Removing what is publish's own -------------------------------------------------------------

// The first pass over a folder to be removed: its folders made writable, and the walk stopped
// at a mount point (one of the same file system too, a bind mount), which nothing removes.
int OpenUp(const char* path, const struct stat* st, int type, struct FTW* at) {
  if (type != FTW_D) return FTW_CONTINUE;
  struct statx sx {};
  if (at->level > 0 && statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return FTW_STOP;
  }
  if ((st->st_mode & S_IRWXU) != S_IRWXU) chmod(path, st->st_mode | S_IRWXU);
  return FTW_CONTINUE;
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

// Removes the folder `path` that publish made and everything in it (read-only folders that
// were carried into it too), never through a link, and nothing at all of a folder with a
// mount point inside it (nftw's FTW_MOUNT keeps to one file system besides).
void RemoveOwnFolder(const fs::path& path) {
  if (nftw(path.c_str(), OpenUp, 16, FTW_PHYS | FTW_MOUNT | FTW_ACTIONRETVAL) == FTW_STOP) return;
  nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// Removes what publishes to `site` that were killed on their way left beside it: folders
// under the sibling name that no running publish holds.
void RemoveLeftovers(const fs::path& site) {
  const std::string prefix = site.filename().string() + kPartialInfix;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(site.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
    const int fd = open(e.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveOwnFolder(e.path());
    close(fd);
  }
}

// --- Signals ------------------------------------------------------------------------------

// The signals that end a publish from outside in the ordinary way. They are held back while
// the new site is written, and looked for between its steps: one that came removes the new
// folder, and is then let through to end the process as it would have.
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&set_);
    for (int s : kStopSignals) sigaddset(&set_, s);
    sigprocmask(SIG_BLOCK, &set_, &old_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  bool Arrived() const {
    sigset_t pending;
    sigpending(&pending);
    for (int s : kStopSignals) {
      if (sigismember(&pending, s) && !sigismember(&old_, s)) return true;
    }
    return false;
  }

 private:
  sigset_t set_;
  sigset_t old_;
};

// --- One publish at a time --------------------------------------------------------------------

// The lock file beside the site, held (flock) by the publish writing it and removed by it at
// the end. A publish that finds it held waits, then says which process holds it.
class SiteLock {
 public:
  bool Take(const fs::path& site, int waitSeconds, const HeldSignals& signals, std::string& error) {
    path_ = site.string() + kLockSuffix;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
      fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd_ < 0) {
        error = "cannot make the lock " + Shown(path_) + ": " + std::strerror(errno);
        return false;
      }
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // The one that held it before may have removed it meanwhile: the lock is the file
        // at the name, so one taken on a file no longer there is taken again.
        struct stat held {
        }, named{};
        if (fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
          const std::string pid = std::to_string(getpid()) + "\n";
          if (ftruncate(fd_, 0) == 0) {
            files::WriteAll(fd_, {reinterpret_cast<const uint8_t*>(pid.data()), pid.size()});
          }
          return true;
        }
      } else if (errno != EWOULDBLOCK) {
        error = "cannot lock " + Shown(path_) + ": " + std::strerror(errno);
        Drop();
        return false;
      } else if (signals.Arrived()) {
        error = "stopped by a signal while waiting for another publish; the site is as it was";
        Drop();
        return false;
      } else if (std::chrono::steady_clock::now() >= until) {
        error = "another publish" + Holder() + " is writing " + Shown(site) + "; waited " +
                std::to_string(waitSeconds) + " s for it (--wait SECONDS waits longer)";
        Drop();
        return false;
      }
      Drop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SiteLock() {
    if (fd_ >= 0) {
      unlink(path_.c_str());
      Drop();
    }
  }
  SiteLock() = default;
  SiteLock(const SiteLock&) = delete;
  SiteLock& operator=(const SiteLock&) = delete;

 private:
  void Drop() {
    close(fd_);
    fd_ = -1;
  }
  // " (process N)" from the lock's file, or "" when it says no number.
  std::string Holder() const {
    char text[24] = {};
    const ssize_t n = pread(fd_, text, sizeof text - 1, 0);
    std::string digits;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
    return digits.empty() ? "" : " (process " + digits + ")";
  }

  std::string path_;
  int fd_ = -1;
};

// --- The new site -----------------------------------------------------------------------------

// The new site's folder beside the target, held (flock) while it is being written so that no
// other publish takes it for a leftover, and removed unless it was put in place.
class NewSite {
 public:
  bool Make(const fs::path& site, std::string& error) {
    std::string pattern = site.string() + kPartialInfix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a folder beside " + Shown(site) + ": " + std::strerror(errno);
      return false;
    }
    path_ = pattern;
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
    return true;
  }
  ~NewSite() {
    if (!placed_ && !path_.empty()) RemoveOwnFolder(path_);
    if (fd_ >= 0) close(fd_);
  }
  NewSite() = default;
  NewSite(const NewSite&) = delete;
  NewSite& operator=(const NewSite&) = delete;
  const fs::path& Path() const { return path_; }
  // The folder is the site now: its name holds the old site, which is no longer publish's to
  // remove whole.
  void Placed() { placed_ = true; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool placed_ = false;
};

// The mode a new folder gets from the process's umask, as mkdir(1) would give.
mode_t NewFolderMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0777 & ~mask);
}

// Puts the folder `fresh` in the place of `site`. An existing site is exchanged with it in one
// step, so the site is never missing; where the file system cannot exchange, the old site is
// first moved aside (the site is then missing for a moment, never half there). `old` is set to
// where the old site is then.
bool PutInPlace(const fs::path& fresh, const fs::path& site, bool siteExists, fs::path& old,
                std::string& error) {
  const auto failed = [&] {
    error = "cannot put the new site in place at " + Shown(site) + ": " + std::strerror(errno);
    return false;
  };
  old = fresh;
  if (!siteExists) {
    return renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, site.c_str(), RENAME_NOREPLACE) == 0 ||
           failed();
  }
  if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, site.c_str(), RENAME_EXCHANGE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return failed();
  std::string aside = site.string() + kPartialInfix + "XXXXXX";
  if (mkdtemp(aside.data()) == nullptr) return failed();
  if (rename(site.c_str(), aside.c_str()) != 0) {
    const int saved = errno;
    rmdir(aside.c_str());
    errno = saved;
    return failed();
  }
  if (rename(fresh.c_str(), site.c_str()) != 0) {
    const int saved = errno;
    rename(aside.c_str(), site.c_str());
    errno = saved;
    return failed();
  }
  old = aside;
  return true;
}

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// "a, b, c, ...": the first three of `names` for a message.
std::string FirstNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (size_t i = 0; i < names.size() && i < 3; ++i) {
    out += (i > 0 ? ", " : "") + cli::Printable(names[i]);
  }
  if (names.size() > 3) out += ", ...";
  return out;
}

// The new site's files as they are written, each whole, with what the service worker keeps
// of them and the listing's line for each: this is the one list of the site's files, so
// whatever is written here, the worker keeps and a later publish knows as its own.
class SiteWriter {
 public:
  SiteWriter(fs::path root, bool force) : root_(std::move(root)), force_(force) {}

  bool Write(const std::string& name, std::span<const uint8_t> bytes, site::Kept kept,
             std::string& error) {
    written_ += bytes.size();
    if (written_ > kSiteBudget && !force_) {
      error = "the site would be more than " + std::to_string(kSiteBudget >> 20) +
              " MiB (the page, the issue and its text: " + std::to_string(written_) + " bytes by " +
              name + "), more than any reader should fetch; not published " +
              "(--force publishes it anyway)";
      return false;
    }
    if (!files::WriteFileAtomically(root_ / name, bytes, error)) return false;
    if (kept != site::Kept::kNot) kept_.push_back({name, kept});
    hash_.Add(name, bytes);
    listing_ += std::to_string(bytes.size()) + " " + FileHash(bytes) + " " + name + "\n";
    return true;
  }

  // sw.js, keeping the files written before it, its cache named for what they held; then the
  // listing of everything written.
  bool Finish(std::string& error) {
    const std::string worker = site::ServiceWorker(kept_, hash_.Hex());
    return Write(site::kWorkerName, Bytes(worker), site::Kept::kNot, error) &&
           files::WriteFileAtomically(root_ / kListingName,
                                      Bytes(std::string(kListingHeader) + "\n" + listing_), error);
  }

  uint64_t Written() const { return written_; }

 private:
  fs::path root_;
  bool force_;
  uint64_t written_ = 0;
  std::vector<site::KeptFile> kept_;
  site::ContentHash hash_;
  std::string listing_;
};

// --- Carrying the old site's other entries over -----------------------------------------------

// What publish carried from the old site into the new one, and what of the old one it may
// remove once the new site is in place: its own files as it found them, and each entry it
// carried as it was when carried.
struct Carried {
  std::map<std::string, Seen> removable;
  std::set<std::string> carried;  // carried files and links, which a change since replaces
  std::vector<std::pair<std::string, mode_t>> folders;  // carried folders and their modes
};

class CarryOver {
 public:
  CarryOver(const fs::path& from, const fs::path& to, bool force, Carried& out)
      : from_(from), to_(to), force_(force), out_(out) {}

  // Puts what `rel` is in the old site at the same place in the new one without copying where
  // it can: a file or a link by a second name for it (a copy where the file system will not),
  // a folder as a new folder of the same mode with its entries carried in turn. What the new
  // site already has under a name (a file publish writes) is refused unless forced, and then
  // replaced.
  bool Carry(const std::string& rel, std::string& error) {
    if (out_.removable.count(rel) != 0) return true;  // publish's own, which it writes anew
    const fs::path from = from_ / rel;
    const fs::path to = to_ / rel;
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0) {
      error = "cannot keep " + Shown(from) + ": " + std::strerror(errno);
      return false;
    }
    struct stat there {};
    const bool taken = lstat(to.c_str(), &there) == 0;
    if (S_ISDIR(st.st_mode)) {
      if (taken && !S_ISDIR(there.st_mode)) return Taken(rel, from, st, error);
      if (!taken && mkdir(to.c_str(), 0700) != 0) {
        error = "cannot keep " + Shown(from) + ": " + std::strerror(errno);
        return false;
      }
      if (!taken) {
        if (geteuid() == 0 && lchown(to.c_str(), st.st_uid, st.st_gid) != 0) {
          error = "cannot keep " + Shown(from) + "'s owner: " + std::strerror(errno);
          return false;
        }
        // Its mode is given once it is filled, so that a read-only folder is kept as well.
        out_.folders.push_back({rel, st.st_mode & 07777});
      }
      const std::optional<std::vector<std::string>> names = Entries(from);
      if (!names) {
        error = "cannot keep " + Shown(from) + ": " + std::strerror(errno);
        return false;
      }
      for (const std::string& name : *names) {
        if (!Carry(rel + "/" + name, error)) return false;
      }
      return true;
    }
    if (taken) return Taken(rel, from, st, error);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      error = Shown(from) + " is neither a file, a link nor a folder: publish cannot keep it";
      return false;
    }
    std::error_code ec;
    if (link(from.c_str(), to.c_str()) != 0) {
      if (S_ISLNK(st.st_mode)) {
        fs::copy_symlink(from, to, ec);
      } else {
        fs::copy_file(from, to, ec);
        if (!ec) fs::permissions(to, static_cast<fs::perms>(st.st_mode & 07777), ec);
      }
    }
    if (ec) {
      error = "cannot keep " + Shown(from) + ": " + ec.message();
      return false;
    }
    out_.removable[rel] = SeenOf(st);
    out_.carried.insert(rel);
    return true;
  }

  // The modes of the carried folders, deepest first.
  bool GiveModes(std::string& error) {
    for (auto it = out_.folders.rbegin(); it != out_.folders.rend(); ++it) {
      if (chmod((to_ / it->first).c_str(), it->second) != 0) {
        error = "cannot keep the mode of " + Shown(from_ / it->first) + ": " + std::strerror(errno);
        return false;
      }
    }
    return true;
  }

 private:
  bool Taken(const std::string& rel, const fs::path& from, const struct stat& st,
             std::string& error) {
    if (!force_) {
      error = Shown(from) + " is not a file movrakit publish wrote (or it has changed since), " +
              "and publish writes it now as part of the site; move it away, or give --force " +
              "to replace it";
      return false;
    }
    // Forced: the new site's file takes its place (a folder in the way stays where it is).
    if (!S_ISDIR(st.st_mode)) out_.removable[rel] = SeenOf(st);
    return true;
  }

  fs::path from_, to_;
  bool force_;
  Carried& out_;
};

// Empties the old site's folder `old` (at `rel` in it) once the new site `now` is in place:
// what publish wrote or carried, still as it was, is removed; whatever came or changed in it
// meanwhile is moved to its place in the new site; a folder goes once it is empty. Nothing
// is removed across a mount point or through a link. Returns whether `rel` is gone.
bool Retire(const fs::path& old, const fs::path& now, const std::string& rel, dev_t dev,
            const Carried& carried) {
  const fs::path folder = rel.empty() ? old : old / rel;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (!rel.empty() && IsMountPoint(folder, st, dev)) return false;
  if (access(folder.c_str(), W_OK | X_OK) != 0) chmod(folder.c_str(), st.st_mode | S_IRWXU);
  const std::optional<std::vector<std::string>> names = Entries(folder);
  if (!names) return false;
  bool empty = true;
  for (const std::string& name : *names) {
    const std::string sub = Joined(rel, name);
    const fs::path from = old / sub;
    const fs::path to = now / sub;
    struct stat es {
    }, ts{};
    if (lstat(from.c_str(), &es) != 0) continue;
    const bool there = lstat(to.c_str(), &ts) == 0;
    if (S_ISDIR(es.st_mode)) {
      if (!there && !IsMountPoint(from, es, st.st_dev) && rename(from.c_str(), to.c_str()) == 0) {
        continue;  // a folder that came meanwhile
      }
      if (!there || !S_ISDIR(ts.st_mode) || !Retire(old, now, sub, st.st_dev, carried)) {
        empty = false;
      }
      continue;
    }
    const auto seen = carried.removable.find(sub);
    if (seen != carried.removable.end() && StillAsSeen(es, seen->second)) {
      if (unlink(from.c_str()) != 0) empty = false;
      continue;
    }
    // It came, or changed, while the new site was made: the newer one goes into the new site,
    // in the place of what was carried of it, never of a file publish wrote.
    const bool replaces = there && !S_ISDIR(ts.st_mode) && carried.carried.count(sub) != 0;
    if ((!there || replaces) && rename(from.c_str(), to.c_str()) == 0) continue;
    empty = false;
  }
  return empty && rmdir(folder.c_str()) == 0;
}

// Writes the site: the page's files, the issue, its edition, the service worker and the
// listing into a new folder, with every other entry of an existing site carried over, then
// puts it in the site's place and empties the old one. `pages` is set to the number of the
// edition's pages and `program` to the program's versioned name (movra.HASH).
int WriteSite(const fs::path& site, const fs::path& page, const std::vector<uint8_t>& issue,
              bool force, int waitSeconds, int& pages, std::string& program) {
  std::string error;
  std::error_code ec;
  fs::create_directories(site.parent_path(), ec);
  if (!fs::is_directory(site.parent_path(), ec)) {
    return Failed(Shown(site.parent_path()) + " is not a folder that can be made");
  }
  // Signals are held from before the lock is taken to after it is let go, so that a publish
  // stopped from outside removes its lock file too.
  HeldSignals signals;
  SiteLock lock;
  if (!lock.Take(site, waitSeconds, signals, error)) return Failed(error);

  struct stat st {};
  const bool exists = lstat(site.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode)) return Failed(Shown(site) + " is there and is not a folder");
  OldSite old;
  if (exists) {
    const std::optional<std::map<std::string, Listed>> listing = ReadListing(site);
    if (!SiteScan(site, listing).Scan(old, error)) return Failed(error);
    if (!old.listed && !old.entries.empty() && !force) {
      return Failed(Shown(site) + " holds files that movrakit publish did not write (" +
                    FirstNames(old.entries) + "); name a new or empty folder, or give --force " +
                    "to publish into it (its other files are kept)");
    }
  }
  RemoveLeftovers(site);

  // The page's files, and the program's versioned name, from a hash of both its files.
  std::map<std::string, std::vector<uint8_t>> pageFiles;
  for (const char* file : kPageFiles) {
    std::optional<std::vector<uint8_t>> bytes = files::ReadFile(page / file, error);
    if (!bytes) return Failed(error);
    pageFiles[file] = std::move(*bytes);
  }
  site::ContentHash programHash;
  for (const char* file : {kProgramScript, kProgramWasm}) programHash.Add(file, pageFiles[file]);
  program = "movra." + programHash.Hex();
  for (const char* file : kProgramPages) {
    std::vector<uint8_t>& html = pageFiles[file];
    std::string text(html.begin(), html.end());
    const std::string tag = "<script src=\"" + program + ".js\"";
    for (size_t at = text.find(kProgramTag); at != std::string::npos;
         at = text.find(kProgramTag, at + tag.size())) {
      text.replace(at, kProgramTag.size(), tag);
    }
    html.assign(text.begin(), text.end());
  }

  NewSite fresh;
  if (!fresh.Make(site, error)) return Failed(error);
  const auto stopped = [&] {
    if (!signals.Arrived()) return false;
    error = "stopped by a signal; the site is as it was";
    return true;
  };
  SiteWriter writer(fresh.Path(), force);
  for (const char* file : kPageFiles) {
    const bool isProgram = std::string_view(file) == kProgramScript || file == kProgramWasm;
    if (!writer.Write(file, pageFiles[file], isProgram ? site::Kept::kNot : site::Kept::kAtInstall,
                      error) ||
        stopped()) {
      return Failed(error);
    }
  }
  for (const char* file : {kProgramScript, kProgramWasm}) {
    const std::string name = program + fs::path(file).extension().string();
    if (!writer.Write(name, pageFiles[file], site::Kept::kAtInstall, error) || stopped()) {
      return Failed(error);
    }
  }
  if (!writer.Write(cli::kIssueFileName, issue, site::Kept::kAtInstallFromNetwork, error) ||
      stopped()) {
    return Failed(error);
  }
  const fs::path edition = fresh.Path() / site::kEditionFolder;
  if (mkdir(edition.c_str(), 0777) != 0) {
    return Failed("cannot make the folder " + Shown(edition) + ": " + std::strerror(errno));
  }
  pages = 0;
  const bool made = site::MakeEdition(issue, [&](const std::string& name, std::string_view text) {
    pages += name.ends_with(".html");
    return writer.Write(std::string(site::kEditionFolder) + "/" + name, Bytes(text),
                        site::Kept::kAsRead, error) &&
           !stopped();
  });
  if (!made || !writer.Finish(error) || stopped()) return Failed(error);

  Carried carried;
  carried.removable = old.ours;
  CarryOver carry(site, fresh.Path(), force, carried);
  for (const std::string& name : old.entries) {
    if (!carry.Carry(name, error) || stopped()) return Failed(error);
  }
  if (!carry.GiveModes(error)) return Failed(error);
  const mode_t mode = exists ? st.st_mode & 07777 : NewFolderMode();
  if (chmod(fresh.Path().c_str(), mode) != 0) {
    return Failed("cannot set the mode of " + Shown(fresh.Path()) + ": " + std::strerror(errno));
  }
  if (exists && geteuid() == 0) lchown(fresh.Path().c_str(), st.st_uid, st.st_gid);
  fs::path retired;
  if (stopped() || !PutInPlace(fresh.Path(), site, exists, retired, error)) return Failed(error);
  fresh.Placed();
  if (!exists) return cli::kExitOk;
  if (!Retire(retired, site, "", st.st_dev, carried)) {
    // Something of the old site could be neither removed nor moved: kept whole, beside.
    std::string kept = site.string() + kKeptInfix + "XXXXXX";
    if (mkdtemp(kept.data()) != nullptr && rename(retired.c_str(), kept.c_str()) == 0) {
      retired = kept;
    } else if (kept.find("XXXXXX") == std::string::npos) {
      rmdir(kept.c_str());
    }
    std::cerr << kCommand << ": published, but what came or changed in " << Shown(site)
              << " while it was written, or could not be removed from the old site, is kept in "
              << Shown(retired) << "\n";
  }
  return cli::kExitOk;
}

}  // namespace

std::span<const char* const> PublishedPageFiles() {
  return kPageFiles;
}

int PublishMain(const std::vector<std::string>& args) {
  std::string error;
  const std::optional<cli::ParsedArgs> parsed = cli::Parse(args, kOptions, error);
  if (!parsed) return cli::UsageError(kCommand, error);
  if (parsed->help) {
    std::cout << kHelp;
    return cli::kExitOk;
  }
  const std::string* output = parsed->Value("output");
  if (parsed->operands.size() != 1 || output == nullptr) {
    return cli::UsageError(kCommand, parsed->operands.size() > 1
                                         ? "one issue at a time"
                                         : "name the issue and the site: ISSUE -o SITE");
  }
  const fs::path site = Resolved(*output);
  if (const std::string refused = RefusedSite(site); !refused.empty()) return Failed(refused);
  const fs::path page = parsed->Value("page") ? fs::path(*parsed->Value("page")) : DefaultPageDir();

  std::string name;
  const std::optional<std::vector<uint8_t>> issue = ReadIssue(parsed->operands[0], name, error);
  if (!issue) return Failed(error);

  std::vector<kit::Message> findings = kit::CheckIssue(*issue);
  for (kit::Message& f : findings) {
    if (f.place.empty()) f.place = name;
    std::cerr << kit::FormatMessage(f) << "\n";
  }
  const int errors = kit::CountOf(findings, kit::Severity::kError);
  if (errors > 0 && !parsed->Has("force")) {
    return Failed(name + " has " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                  " that the reader would trip on; not published (--force publishes it anyway)");
  }

  for (const char* file : kPageFiles) {
    std::error_code ec;
    if (!fs::is_regular_file(page / file, ec)) {
      return Failed("the web page is not built: no " + Shown(page / file) +
                    " (build the movra_web target, which needs emscripten: "
                    "scripts/install-deps installs it)");
    }
  }
  int waitSeconds = kDefaultWaitSeconds;
  if (const std::string* wait = parsed->Value("wait")) {
    const std::optional<long long> seconds = cli::ParseInteger(*wait, 0, 24 * 3600);
    if (!seconds) return cli::UsageError(kCommand, "--wait takes a number of seconds, 0 to 86400");
    waitSeconds = static_cast<int>(*seconds);
  }
  int pages = 0;
  std::string program;
  if (const int code =
          WriteSite(site, page, *issue, parsed->Has("force"), waitSeconds, pages, program);
      code != cli::kExitOk) {
    return code;
  }
  std::string pageFiles;
  for (const char* file : kPageFiles) {
    pageFiles += (pageFiles.empty() ? "" : ", ") + std::string(file);
  }
  pageFiles += ", " + program + ".js, " + program + ".wasm";
  std::cout << "published " << name << " to " << Shown(*output) << ": the page (" << pageFiles
            << "), " << cli::kIssueFileName << " (" << issue->size() << " bytes), the issue as "
            << "text in " << site::kEditionFolder << "/ (" << pages << " pages) and "
            << site::kWorkerName << " to read it offline\ntry it with: python3 -m http.server -d "
            << Shown(*output) << "\n";
  return cli::kExitOk;
}

}  // namespace tools
