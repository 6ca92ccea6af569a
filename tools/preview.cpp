// movrakit preview. The reader runs as a child process (movra, or movra-window), so that the
// terminal is taken and given back by the one program that does it for every reader. To
// restart it on a new pack, the child is asked to end its run with SIGUSR1, which it does at
// its next wait, writing its key log (--key-log); the next child plays that log at once
// (--start-from) and goes on live at the same screen. Each good pack goes into a folder of its
// own, so that the running reader's issue never changes under it.
//
// The watcher: inotify on the folders of the manifest and of every source it names, so that a
// save that writes a new file and renames it over the old one is seen like any other, and the
// folders are taken again after every pack, so that a source added to the manifest is watched
// from then on.
#include "tools/preview.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cli/exits.h"
#include "cli/options.h"
#include "files/files.h"
#include "files/write.h"
#include "tools/command.h"
#include "tools/kit/manifest.h"
#include "tools/kit/message.h"
#include "tools/kit/pack.h"
#include "tools/retarget.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr cli::OptionSpec kPreviewOptions[] = {{"window", 0, false}};
const Subcommand kPreview{
    "movrakit preview",
    kPreviewOptions,
    {.usage = "movrakit preview [OPTION]... MANIFEST\n",
     .about = "Read the issue a manifest makes while it is being written: it is packed into a\n"
              "private folder and opened in the reader, in this terminal or in a desktop\n"
              "window, and packed again whenever the manifest or a source it names is saved.\n"
              "After a good pack the reader starts again at the screen it was showing; after a\n"
              "failed one the last good issue stays up and its errors are shown whole,\n"
              "wrapped over the rows under the 80x25 screen (in the terminal's title when no\n"
              "row is under it), or with --window over the bottom of the window's screen and\n"
              "the first in its title bar; and on standard error once the reader ends.\n",
     .options = "      --window          read the issue in a desktop window (movra-window)\n",
     .details = "Ending the reader (Esc to its end, Ctrl-C twice) ends the preview with the\n"
                "reader's exit status. The private folder is removed at the end.\n",
     .failed = "the first pack failed, or the reader could not be started"}};

// How long the sources must stay quiet after a save before they are packed: an editor's save
// is often several writes, a rename or two.
constexpr int kDebounceMs = 50;
// What a reader asked to end its run for a restart exits with.
constexpr int kRestartExit = cli::kEndRunExit;
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
// The most rows of errors the window draws over its screen, from the bottom up.
constexpr int kWindowNoteRows = 12;

using Clock = std::chrono::steady_clock;

// The reader program beside this one: installed, both are in the same folder; in the build
// tree, under hosts/.
std::optional<fs::path> ReaderProgram(bool window) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const char* name = window ? "movra-window" : "movra";
  const fs::path dir = self.parent_path();
  for (const fs::path& p :
       {dir / name, dir / ".." / "hosts" / (window ? "window" : "terminal") / name}) {
    if (access(p.c_str(), X_OK) == 0) return p.lexically_normal();
  }
  return std::nullopt;
}

struct PackOutcome {
  bool ok = false;
  std::vector<std::string> errors;  // printable, one a line
};

// The manifest and every source it names, as (folder, name) pairs for the watcher.
std::set<std::pair<std::string, std::string>> WatchedFiles(const fs::path& manifest) {
  std::set<std::pair<std::string, std::string>> files;
  const fs::path absolute = fs::absolute(manifest).lexically_normal();
  files.emplace(absolute.parent_path().string(), absolute.filename().string());
  std::string error;
  const std::optional<std::vector<uint8_t>> text = files::ReadFile(manifest, error);
  if (!text) return files;
  const kit::ParsedManifest parsed = kit::ParseManifest(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
      manifest.string());
  for (const kit::ManifestEntry& e : parsed.manifest.entries) {
    if (!e.source || e.source->empty()) continue;
    const fs::path source = (absolute.parent_path() / *e.source).lexically_normal();
    files.emplace(source.parent_path().string(), source.filename().string());
  }
  return files;
}

// One line for a title: the first error, and how many more there are.
std::string ErrorTitle(const std::vector<std::string>& errors) {
  std::string title = "movrakit preview: " + errors.front();
  if (errors.size() > 1) title += " (and " + std::to_string(errors.size() - 1) + " more)";
  return title;
}

// The rows an error takes on a screen `width` columns wide: broken after the last blank that
// fits, or at the width where a word is longer than a row; rows after the first are indented
// by two, so that each error's start stands out.
std::vector<std::string> WrapError(const std::string& text, int width) {
  std::vector<std::string> rows;
  constexpr int kIndent = 2;
  size_t at = 0;
  while (at < text.size()) {
    const size_t room = static_cast<size_t>(std::max(rows.empty() ? width : width - kIndent, 1));
    std::string row = rows.empty() ? "" : std::string(kIndent, ' ');
    if (text.size() - at <= room) {
      rows.push_back(row + text.substr(at));
      break;
    }
    size_t cut = text.rfind(' ', at + room);
    if (cut == std::string::npos || cut <= at) cut = at + room;
    rows.push_back(row + text.substr(at, cut - at));
    at = cut;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return rows;
}

// Every error wrapped, in order, in at most `maxRows` rows. When they take more, the last row
// says how many errors are not shown whole (all are on standard error at the end), unless it
// is the only row, which then shows the first error's start; `whole` says whether all fit.
std::vector<std::string> ErrorRows(const std::vector<std::string>& errors, int width, int maxRows,
                                   bool& whole) {
  std::vector<std::string> rows;
  whole = true;
  for (size_t i = 0; i < errors.size(); ++i) {
    std::vector<std::string> wrapped = WrapError(errors[i], width);
    if (static_cast<int>(rows.size() + wrapped.size()) <= maxRows) {
      rows.insert(rows.end(), wrapped.begin(), wrapped.end());
      continue;
    }
    whole = false;
    if (maxRows <= 1) {
      if (rows.empty() && maxRows == 1) rows.push_back(wrapped.front());
      return rows;
    }
    while (static_cast<int>(rows.size()) > maxRows - 1) rows.pop_back();
    for (size_t r = 0; static_cast<int>(rows.size()) < maxRows - 1; ++r) rows.push_back(wrapped[r]);
    const size_t left = errors.size() - i;
    std::string more = "(" + std::to_string(left) + (left == 1 ? " error" : " errors") +
                       " not shown whole: all are on standard error when the preview ends)";
    if (static_cast<int>(more.size()) > width) more.resize(static_cast<size_t>(width));
    rows.push_back(more);
    return rows;
  }
  return rows;
}

class Preview {
 public:
  Preview(fs::path manifest, bool window, fs::path reader, fs::path folder)
      : manifest_(std::move(manifest)),
        window_(window),
        reader_(std::move(reader)),
        folder_(std::move(folder)) {}

  int Run();

 private:
  PackOutcome Pack(fs::path& into);
  void Watch();
  bool Start(const fs::path& issue, bool resume);
  void ShowErrors(const std::vector<std::string>& errors);
  void ClearErrors();
  // The errors of the last pack and then what cannot be watched.
  std::vector<std::string> Shown() const {
    std::vector<std::string> all = lastErrors_;
    all.insert(all.end(), watchNotes_.begin(), watchNotes_.end());
    return all;
  }
  fs::path TitleFile() const { return folder_ / "title.txt"; }
  void WriteTitle(const std::string& line);
  void OnSaved();
  // Returns the preview's exit status once the reader has ended for good, else -1.
  int OnChildEnded(int status);

  fs::path manifest_;
  bool window_;
  fs::path reader_;
  fs::path folder_;
  int inotify_ = -1;
  int signals_ = -1;
  struct Watched {
    std::string dir;
    bool ancestor = false;  // watched for a missing folder under it coming back
  };
  std::map<int, Watched> watches_;       // inotify descriptor -> folder
  std::vector<std::string> watchNotes_;  // what cannot be watched now, shown with the errors
  std::set<std::pair<std::string, std::string>> files_;
  int serial_ = 0;
  pid_t child_ = -1;
  fs::path showing_;  // the folder of the issue the reader shows
  fs::path next_;     // a good pack waiting for the reader to end its run
  std::vector<std::string> lastErrors_;
  bool titleSet_ = false;
  int rowsShown_ = 0;  // rows under the screen holding errors, from row rowsTop_
  int rowsTop_ = 0;
};

PackOutcome Preview::Pack(fs::path& into) {
  PackOutcome out;
  const kit::PackResult result = kit::PackManifest(manifest_);
  for (const kit::Message& m : result.messages) {
    if (m.severity == kit::Severity::kError) {
      out.errors.push_back(cli::Printable(kit::FormatMessage(m)));
    }
  }
  if (!result.Ok()) return out;
  into = folder_ / std::to_string(++serial_);
  std::error_code ec;
  fs::create_directory(into, ec);
  std::string error;
  if (ec || !WriteOutput((into / "ARTICLES.DAT").string(), result.bytes, true, error)) {
    out.errors.push_back("cannot write the packed issue in " + into.string() + ": " +
                         (ec ? ec.message() : error));
    return out;
  }
  out.ok = true;
  return out;
}

// The folders of the watched files, each watched where it is now: a watch follows a folder's
// inode, so one that was moved away, deleted or replaced by another under its name is dropped
// and the name taken again. A folder that is not there has its nearest folder that is watched
// for anything made in it, and a note says so; so does a folder that cannot be watched.
void Preview::Watch() {
  files_ = WatchedFiles(manifest_);
  std::set<std::string> wanted;
  for (const auto& [dir, name] : files_) wanted.insert(dir);
  watchNotes_.clear();
  std::map<int, Watched> kept;
  const auto add = [&](const std::string& dir, uint32_t mask, bool ancestor) -> bool {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const int wd = inotify_add_watch(inotify_, dir.c_str(), mask | IN_DELETE_SELF | IN_MOVE_SELF);
    if (wd < 0) {
      watchNotes_.push_back("movrakit preview: cannot watch " + cli::Printable(dir) + ": " +
                            std::strerror(errno) + "; saves there are not seen");
      return true;
    }
    kept[wd] = Watched{dir, ancestor};
    return true;
  };
  constexpr uint32_t kSaves =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM;
  for (const std::string& dir : wanted) {
    if (add(dir, kSaves, false)) continue;
    // Gone: the nearest folder above it that is there is watched for the rest coming back.
    fs::path up = fs::path(dir).parent_path();
    while (!up.empty() && up != up.root_path() && !fs::is_directory(up)) up = up.parent_path();
    watchNotes_.push_back("movrakit preview: the folder " + cli::Printable(dir) +
                          " is not there; the preview packs again when it comes back");
    if (!up.empty()) add(up.string(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR, true);
  }
  // Watches no longer wanted are given back (one for the same folder came back as the same
  // descriptor and is kept).
  for (const auto& [wd, w] : watches_) {
    if (kept.count(wd) == 0) inotify_rm_watch(inotify_, wd);
  }
  watches_ = std::move(kept);
}

bool Preview::Start(const fs::path& issue, bool resume) {
  const std::string keyLog = (folder_ / "keys.log").string();
  const std::string startFrom = (folder_ / "start.keys").string();
  std::error_code ec;
  if (resume) {
    // A reader that ended before it could write its log (asked while it was starting) comes
    // back where the one before it came back.
    fs::rename(keyLog, startFrom, ec);
    if (ec) resume = fs::exists(startFrom);
  }
  std::vector<std::string> words = {reader_.string(), "--key-log", keyLog};
  if (resume) {
    words.push_back("--start-from");
    words.push_back(startFrom);
  }
  if (window_) {
    words.push_back("--title-from");
    words.push_back(TitleFile().string());
  }
  words.push_back(issue.string());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  child_ = pid;
  showing_ = issue;
  return true;
}

// The errors on the rows under the reader's 80x25 screen (which stands in the middle of a
// larger terminal), as many as fit, else the first in the terminal's title. One write, so
// that none of the reader's own output comes between the cursor's save and its restore.
void Preview::ShowErrors(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  if (window_) {
    // The title bar's line, then the rows the window draws over the bottom of its screen.
    std::string text = ErrorTitle(errors);
    bool whole = true;
    for (const std::string& row : ErrorRows(errors, kScreenColumns, kWindowNoteRows, whole)) {
      text += "\n" + row;
    }
    WriteTitle(text);
    if (child_ > 0) kill(child_, cli::kRetitleSignal);  // the window reads its title again
    return;
  }
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return;
  const int rows = ws.ws_row, cols = ws.ws_col;
  const int top = std::max(rows - kScreenRows, 0) / 2;
  const int below = rows - top - kScreenRows;
  std::string out;
  if (below > 0) {
    bool whole = true;
    const std::vector<std::string> lines = ErrorRows(errors, cols, below, whole);
    out =
        "\x1b"
        "7";
    // Every row under the screen is written, so that no row of an earlier, longer message
    // stays.
    for (int i = 0; i < below; ++i) {
      const std::string& line = i < static_cast<int>(lines.size()) ? lines[i] : "";
      out += "\x1b[" + std::to_string(top + kScreenRows + 1 + i) + ";1H\x1b[0m\x1b[2K" + line;
    }
    out +=
        "\x1b"
        "8";
    rowsShown_ = below;
    rowsTop_ = top + kScreenRows + 1;
    // A message too long for the rows under the screen is also whole in the title.
    if (!whole || titleSet_) {
      out +=
          "\x1b]2;" +
          (whole ? "movrakit preview " + cli::Printable(manifest_.string()) : ErrorTitle(errors)) +
          "\x07";
      titleSet_ = !whole;
    }
  } else {
    out = "\x1b]2;" + ErrorTitle(errors) + "\x07";
    titleSet_ = true;
  }
  (void)!write(STDOUT_FILENO, out.data(), out.size());
}

void Preview::WriteTitle(const std::string& line) {
  std::string error;
  const std::vector<uint8_t> bytes(line.begin(), line.end());
  (void)WriteOutput(TitleFile().string(), bytes, false, error);
}

void Preview::ClearErrors() {
  if (window_) {
    WriteTitle("");  // the next window opens with its own title
    return;
  }
  if (rowsShown_ > 0) {
    std::string out =
        "\x1b"
        "7";
    for (int i = 0; i < rowsShown_; ++i) {
      out += "\x1b[" + std::to_string(rowsTop_ + i) + ";1H\x1b[0m\x1b[2K";
    }
    out +=
        "\x1b"
        "8";
    (void)!write(STDOUT_FILENO, out.data(), out.size());
    rowsShown_ = 0;
  }
  if (titleSet_) {
    const std::string out =
        "\x1b]2;movrakit preview " + cli::Printable(manifest_.string()) + "\x07";
    (void)!write(STDOUT_FILENO, out.data(), out.size());
    titleSet_ = false;
  }
}

void Preview::OnSaved() {
  fs::path packed;
  PackOutcome outcome = Pack(packed);
  Watch();
  if (!outcome.ok) {
    lastErrors_ = std::move(outcome.errors);
    ShowErrors(Shown());
    return;
  }
  lastErrors_.clear();
  ClearErrors();
  if (!watchNotes_.empty()) ShowErrors(Shown());
  std::error_code ec;
  // A newer pack replaces one still waiting for the reader, which has been asked already.
  const bool asked = !next_.empty();
  if (asked) fs::remove_all(next_, ec);
  next_ = packed;
  if (child_ > 0 && !asked) kill(child_, cli::kEndRunSignal);
}

int Preview::OnChildEnded(int status) {
  child_ = -1;
  const int code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? cli::kSignalExitBase + WTERMSIG(status)
                                         : 1;
  if (code == kRestartExit && !next_.empty()) {
    // The log that brings the reader back: moved to the same entry by its title where
    // entries were put before it or taken away.
    const fs::path keyLog = folder_ / "keys.log";
    std::string error;
    if (const auto log = files::ReadFile(keyLog, error)) {
      const std::optional<std::string> moved = RetargetLog(
          std::string(log->begin(), log->end()), showing_ / "ARTICLES.DAT", next_ / "ARTICLES.DAT");
      if (moved) {
        (void)WriteOutput(keyLog.string(), std::vector<uint8_t>(moved->begin(), moved->end()),
                          false, error);
      }
    }
    std::error_code ec;
    fs::remove_all(showing_, ec);
    const fs::path issue = next_;
    next_.clear();
    if (Start(issue, true)) {
      if (!Shown().empty()) ShowErrors(Shown());
      return -1;
    }
    std::cerr << kPreview.name << ": cannot start " << reader_.string() << ": "
              << std::strerror(errno) << "\n";
    return cli::kExitFailed;
  }
  if (code == 127 && WIFEXITED(status)) {
    std::cerr << kPreview.name << ": cannot run " << reader_.string() << "\n";
  }
  return code;
}

int Preview::Run() {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0)
    return Fail(kPreview, std::string("cannot watch files: ") + std::strerror(errno));
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signals_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);

  fs::path first;
  PackOutcome outcome = Pack(first);
  Watch();
  if (!outcome.ok) {
    for (const std::string& e : outcome.errors) std::cerr << e << "\n";
    close(inotify_);
    return Fail(kPreview, "the issue does not pack; nothing to show");
  }
  if (!Start(first, false)) {
    return Fail(kPreview, "cannot start " + reader_.string() + ": " + std::strerror(errno));
  }
  // A folder that cannot be watched is said from the start.
  if (!watchNotes_.empty()) ShowErrors(Shown());

  std::optional<Clock::time_point> packAt;    // the sources have been saved: pack then
  std::optional<Clock::time_point> redrawAt;  // the terminal was resized: show the errors again
  int result = -1;
  while (result < 0) {
    int timeout = -1;
    const auto now = Clock::now();
    for (const auto& at : {packAt, redrawAt}) {
      if (!at) continue;
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*at - now).count();
      const int t = static_cast<int>(std::max<long long>(ms, 0));
      timeout = timeout < 0 ? t : std::min(timeout, t);
    }
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {signals_, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      alignas(inotify_event) char buf[4096];
      ssize_t n;
      while ((n = read(inotify_, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
          const auto* ev = reinterpret_cast<const inotify_event*>(p);
          p += sizeof(inotify_event) + ev->len;
          const auto w = watches_.find(ev->wd);
          if (w == watches_.end()) continue;
          // A watched folder moved away or deleted, or something made where a missing one
          // was: packed again, and watched where it now is.
          const bool self = (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
          if (self || w->second.ancestor ||
              (ev->len > 0 && files_.count({w->second.dir, std::string(ev->name)}) != 0)) {
            packAt = Clock::now() + std::chrono::milliseconds(kDebounceMs);
          }
        }
      }
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo si{};
      while (read(signals_, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
        const int sig = static_cast<int>(si.ssi_signo);
        if (sig == SIGCHLD) {
          int status = 0;
          if (child_ > 0 && waitpid(child_, &status, WNOHANG) == child_) {
            result = OnChildEnded(status);
            if (result >= 0) break;
          }
        } else if (sig == SIGWINCH) {
          if (!Shown().empty()) redrawAt = Clock::now() + std::chrono::milliseconds(100);
        } else if (si.ssi_code != SI_KERNEL && child_ > 0) {
          // From outside (the keyboard's reach the reader by themselves): the reader ends with
          // it, and the preview with the reader.
          kill(child_, sig);
        }
      }
    }
    if (result >= 0) break;
    const auto t = Clock::now();
    if (packAt && *packAt <= t) {
      packAt.reset();
      OnSaved();
    }
    if (redrawAt && *redrawAt <= t) {
      redrawAt.reset();
      ShowErrors(Shown());
    }
  }
  close(inotify_);
  close(signals_);
  if (!lastErrors_.empty()) {
    std::cerr << kPreview.name
              << ": the last save does not pack; the reader showed the pack "
                 "before it:\n";
    for (const std::string& e : lastErrors_) std::cerr << e << "\n";
  }
  return result < 0 ? cli::kExitFailed : result;
}

}  // namespace

int PreviewMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kPreview, args, exitCode);
  if (!a) return exitCode;
  if (a->operands.size() != 1) {
    return cli::UsageError(kPreview.name, a->operands.empty()
                                              ? "name the manifest of the issue to preview"
                                              : "one manifest at a time, not " +
                                                    cli::Printable(a->operands[1]) + " too");
  }
  const bool window = a->Has("window");
  if (!window && !isatty(STDOUT_FILENO)) {
    return cli::UsageError(kPreview.name,
                           "standard output is not a terminal: preview shows the issue in the "
                           "terminal it is started from, or in a desktop window with --window");
  }
  const std::optional<fs::path> reader = ReaderProgram(window);
  if (!reader) {
    return Fail(kPreview, std::string("cannot find the reader ") +
                              (window ? "movra-window" : "movra") + " beside movrakit");
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string templ =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/movrakit-preview-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    return Fail(kPreview, "cannot make a private folder: " + std::string(std::strerror(errno)));
  }
  const fs::path folder = templ;
  // Taken whole now, so that the manifest is found again by its name when its folder is moved
  // away and another put in its place (a name relative to the current folder would follow
  // the folder that moved).
  std::error_code ec;
  const fs::path manifest = fs::absolute(a->operands[0], ec).lexically_normal();
  Preview preview(ec ? fs::path(a->operands[0]) : manifest, window, *reader, folder);
  const int code = preview.Run();
  fs::remove_all(folder, ec);
  return code;
}

}  // namespace tools
