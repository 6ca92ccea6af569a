// movrakit publish. The issue is taken from a folder, a data file or a manifest (packed
// first), checked as `movrakit check` checks it, and written with the built web page into a
// new folder beside the site's, which is then renamed into its place: a site is whole or not
// there, never half written. The site's folder keeps a small listing of what publish wrote,
// by which a later publish knows the folder as its own and replaces it; any other entry of the
// folder (back issues beside the current one) is carried into the new site. A folder that
// holds files publish did not write is refused unless --force is given, and the root folder,
// the home folder and the current folder (or one that holds them) never are a site.
#include "tools/publish.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

#include "cli/options.h"
#include "cli/reader.h"
#include "files/files.h"
#include "tools/kit/check.h"
#include "tools/kit/pack.h"
#include "tools/publish/edition.h"
#include "tools/publish/worker.h"
#include "files/write.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "movrakit publish";

// The files of the built web page, copied as they are.
constexpr const char* kPageFiles[] = {
    "index.html", "embed.html", "address.js", "movra.js", "movra.wasm", "offline.js",
};

// The listing of what publish wrote, in the site's folder: its first line says whose it is,
// each line after it names one entry of the folder.
constexpr const char* kListingName = ".movrakit-site";
constexpr const char* kListingHeader =
    "# written by movrakit publish, which replaces these files when it publishes here again";

// The new site is written in a sibling folder named SITE + this + six random characters; one
// that a publish killed on its way left behind is removed by the next publish to SITE.
constexpr const char* kPartialInfix = ".movrakit-publish-";

constexpr cli::OptionSpec kOptions[] = {
    {"output", 'o', true},
    {"force", 'f', false},
    {"page", 0, true},
};

constexpr const char* kHelp =
    "Usage: movrakit publish ISSUE -o SITE [--force]\n"
    "Writes a folder ready for any static web server: the web page that reads the issue\n"
    "(index.html, address.js, movra.js, movra.wasm, offline.js), an example of the\n"
    "reader in a page of one's own (embed.html) and the issue beside them as\n"
    "ARTICLES.DAT.\n"
    "\n"
    "Beside them go the issue as HTML, for readers without JavaScript, screen readers\n"
    "and search engines (text/index.html, the entries in the order of the magazine's\n"
    "sections, and a page for each entry with its colours and its code page 437 art as\n"
    "text), which the page links to; and a service worker (sw.js) that keeps every\n"
    "file of the site in the browser after the first visit, so that the issue reads on\n"
    "when the network drops, and that a new publish replaces.\n"
    "\n"
    "ISSUE is a folder holding ARTICLES.DAT, an issue's data file under any name, or a\n"
    "manifest (.toml), which is packed first. An issue in which movrakit check finds an\n"
    "error is not published.\n"
    "\n"
    "Options:\n"
    "  -o, --output SITE  the folder to write (made if it is not there)\n"
    "  -f, --force        publish even an issue with errors, or into a folder that\n"
    "                     holds files publish did not write (they are kept, but for\n"
    "                     the site's own)\n"
    "      --page DIR     the built web page to copy (default: the one installed with\n"
    "                     movrakit, or the one its build made)\n"
    "  -h, --help         show this help and exit\n"
    "\n"
    "The site is written beside SITE and renamed into its place, so it is whole or not\n"
    "there. SITE keeps a listing of the files publish wrote (.movrakit-site), and any\n"
    "other file in it (back issues) is kept. The root folder, the home folder and the\n"
    "current folder are never a site.\n"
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
  std::cerr << kCommand << ": " << message << "\n";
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

// The names the listing in `site` says publish wrote there, or nothing when the folder has
// no listing of publish's.
std::optional<std::set<std::string>> ReadListing(const fs::path& site) {
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes =
      files::ReadFile(site / kListingName, error, 1 << 16);
  if (!bytes) return std::nullopt;
  const std::string text(bytes->begin(), bytes->end());
  const std::string header = std::string(kListingHeader) + "\n";
  if (text.compare(0, header.size(), header) != 0) return std::nullopt;
  std::set<std::string> names;
  for (size_t at = header.size(); at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) names.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// Puts what `from` is at `to` in the new site without copying where it can: a file or a link
// by a second name for it (a copy where the file system will not), a folder as a new folder
// of the same mode with its entries carried in turn.
bool CarryOver(const fs::path& from, const fs::path& to, std::string& error) {
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) {
    error = "cannot keep " + Shown(from) + ": " + std::strerror(errno);
    return false;
  }
  std::error_code ec;
  if (S_ISDIR(st.st_mode)) {
    if (mkdir(to.c_str(), 0700) != 0 || chmod(to.c_str(), st.st_mode & 07777) != 0) {
      error = "cannot keep " + Shown(from) + ": " + std::strerror(errno);
      return false;
    }
    if (geteuid() == 0 && lchown(to.c_str(), st.st_uid, st.st_gid) != 0) {
      error = "cannot keep " + Shown(from) + "'s owner: " + std::strerror(errno);
      return false;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
      if (!CarryOver(e.path(), to / e.path().filename(), error)) return false;
    }
    if (ec) error = "cannot keep " + Shown(from) + ": " + ec.message();
    return !ec;
  }
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    error = Shown(from) + " is neither a file, a link nor a folder: publish cannot keep it";
    return false;
  }
  if (link(from.c_str(), to.c_str()) == 0) return true;
  if (S_ISLNK(st.st_mode)) {
    fs::copy_symlink(from, to, ec);
  } else {
    fs::copy_file(from, to, ec);
    if (!ec) fs::permissions(to, static_cast<fs::perms>(st.st_mode & 07777), ec);
  }
  if (ec) error = "cannot keep " + Shown(from) + ": " + ec.message();
  return !ec;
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
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(e.path(), ec);
    close(fd);
  }
}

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
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    if (fd_ >= 0) close(fd_);
  }
  NewSite() = default;
  NewSite(const NewSite&) = delete;
  NewSite& operator=(const NewSite&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
};

// The mode a new folder gets from the process's umask, as mkdir(1) would give.
mode_t NewFolderMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0777 & ~mask);
}

// Puts the folder `fresh` in the place of `site`. An existing site is exchanged with it in one
// step, so the site is never missing; where the file system cannot exchange, the old site is
// first moved aside (the site is then missing for a moment, never half there). The old site
// ends at `fresh`'s name, for the caller to remove.
bool PutInPlace(const fs::path& fresh, const fs::path& site, bool siteExists, std::string& error) {
  const auto failed = [&] {
    error = "cannot put the new site in place at " + Shown(site) + ": " + std::strerror(errno);
    return false;
  };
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
  // The old site now stands at `aside`: give it `fresh`'s name, which the caller removes.
  if (rename(aside.c_str(), fresh.c_str()) != 0) {
    std::error_code ec;
    fs::remove_all(aside, ec);
  }
  return true;
}

// The entries publish makes in a site's folder: the page's files, the issue, the edition's
// folder and the service worker (the listing of them comes beside them).
std::vector<std::string> SiteEntries() {
  std::vector<std::string> names(std::begin(kPageFiles), std::end(kPageFiles));
  names.push_back(cli::kIssueFileName);
  names.push_back(site::kEditionFolder);
  names.push_back(site::kWorkerName);
  return names;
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
// of them: this is the one list of the site's files that the worker caches, so whatever is
// written here, it keeps.
class SiteWriter {
 public:
  explicit SiteWriter(fs::path root) : root_(std::move(root)) {}

  bool Write(const std::string& name, std::span<const uint8_t> bytes, bool networkFirst,
             std::string& error) {
    if (!files::WriteFileAtomically(root_ / name, bytes, error)) return false;
    kept_.push_back({name, networkFirst});
    hash_.Add(name, bytes);
    return true;
  }

  // sw.js, keeping every file written before it, its cache named for what they held.
  bool WriteWorker(std::string& error) {
    const std::string worker = site::ServiceWorker(kept_, hash_.Hex());
    return files::WriteFileAtomically(root_ / site::kWorkerName, Bytes(worker), error);
  }

 private:
  fs::path root_;
  std::vector<site::KeptFile> kept_;
  site::ContentHash hash_;
};

// Writes the site: the page's files, the issue, its edition, the service worker and the
// listing into a new folder, with every other entry of an existing site carried over, then
// puts it in the site's place. `pages` is set to the number of the edition's pages.
int WriteSite(const fs::path& site, const fs::path& page, const std::vector<uint8_t>& issue,
              bool force, int& pages) {
  std::string error;
  std::error_code ec;
  struct stat st {};
  const bool exists = lstat(site.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode)) return Failed(Shown(site) + " is there and is not a folder");
  const std::vector<std::string> entries = SiteEntries();
  std::set<std::string> ours(entries.begin(), entries.end());
  ours.insert(kListingName);
  std::vector<std::string> kept;  // the entries of the old site that are not the site's own
  if (exists) {
    const std::optional<std::set<std::string>> listed = ReadListing(site);
    std::vector<std::string> foreign;  // in a folder publish did not write
    std::vector<std::string> taken;    // not publish's, under a name publish now writes
    for (const fs::directory_entry& e : fs::directory_iterator(site, ec)) {
      const std::string name = e.path().filename().string();
      const bool listedHere = listed && listed->count(name) != 0;
      if (!listed) foreign.push_back(name);
      if (listed && !listedHere && ours.count(name) != 0 && name != kListingName) {
        taken.push_back(name);
      }
      if (ours.count(name) == 0 && !listedHere) kept.push_back(name);
    }
    if (ec) return Failed("cannot read the folder " + Shown(site) + ": " + ec.message());
    if (!listed && !foreign.empty() && !force) {
      return Failed(Shown(site) + " holds files that movrakit publish did not write (" +
                    FirstNames(foreign) + "); name a new or empty folder, or give --force to " +
                    "publish into it (its other files are kept)");
    }
    // A site an older publish wrote may hold files of its maker's under a name that publish
    // has taken for itself since.
    if (!taken.empty() && !force) {
      return Failed(Shown(site) + " holds " + FirstNames(taken) + ", which movrakit publish " +
                    "did not write there and now writes as part of the site; move " +
                    (taken.size() == 1 ? "it" : "them") + " away, or give --force to replace " +
                    (taken.size() == 1 ? "it" : "them"));
    }
  } else {
    fs::create_directories(site.parent_path(), ec);
    if (!fs::is_directory(site.parent_path(), ec)) {
      return Failed(Shown(site.parent_path()) + " is not a folder that can be made");
    }
  }
  RemoveLeftovers(site);

  HeldSignals signals;
  NewSite fresh;
  if (!fresh.Make(site, error)) return Failed(error);
  const auto stopped = [&] {
    if (!signals.Arrived()) return false;
    error = "stopped by a signal; the site is as it was";
    return true;
  };
  std::string listing = std::string(kListingHeader) + "\n";
  for (const std::string& name : entries) listing += name + "\n";
  if (!files::WriteFileAtomically(fresh.Path() / kListingName, Bytes(listing), error)) {
    return Failed(error);
  }
  SiteWriter writer(fresh.Path());
  for (const char* file : kPageFiles) {
    const std::optional<std::vector<uint8_t>> bytes = files::ReadFile(page / file, error);
    if (!bytes || !writer.Write(file, *bytes, false, error) || stopped()) return Failed(error);
  }
  if (!writer.Write(cli::kIssueFileName, issue, true, error) || stopped()) return Failed(error);
  const fs::path edition = fresh.Path() / site::kEditionFolder;
  if (mkdir(edition.c_str(), 0777) != 0) {
    return Failed("cannot make the folder " + Shown(edition) + ": " + std::strerror(errno));
  }
  pages = 0;
  const bool made = site::MakeEdition(issue, [&](const std::string& name, std::string_view text) {
    pages += name.ends_with(".html");
    return writer.Write(std::string(site::kEditionFolder) + "/" + name, Bytes(text), true, error) &&
           !stopped();
  });
  if (!made || !writer.WriteWorker(error) || stopped()) return Failed(error);
  for (const std::string& name : kept) {
    if (!CarryOver(site / name, fresh.Path() / name, error) || stopped()) return Failed(error);
  }
  const mode_t mode = exists ? st.st_mode & 07777 : NewFolderMode();
  if (chmod(fresh.Path().c_str(), mode) != 0) {
    return Failed("cannot set the mode of " + Shown(fresh.Path()) + ": " + std::strerror(errno));
  }
  if (exists && geteuid() == 0) lchown(fresh.Path().c_str(), st.st_uid, st.st_gid);
  if (stopped() || !PutInPlace(fresh.Path(), site, exists, error)) return Failed(error);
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
  int pages = 0;
  if (const int code = WriteSite(site, page, *issue, parsed->Has("force"), pages);
      code != cli::kExitOk) {
    return code;
  }
  std::string pageFiles;
  for (const char* file : kPageFiles)
    pageFiles += (pageFiles.empty() ? "" : ", ") + std::string(file);
  std::cout << "published " << name << " to " << Shown(*output) << ": the page (" << pageFiles
            << "), " << cli::kIssueFileName << " (" << issue->size() << " bytes), the issue as "
            << "text in " << site::kEditionFolder << "/ (" << pages << " pages) and "
            << site::kWorkerName << " to read it offline\ntry it with: python3 -m http.server -d "
            << Shown(*output) << "\n";
  return cli::kExitOk;
}

}  // namespace tools
