// The atomic write and the signal handlers that clean up after it. The handlers are installed
// only while a temporary file exists; they remove it and then end the process as the signal
// would have, so the exit status still says which signal it was.
#include "files/write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace files {

namespace {

namespace fs = std::filesystem;

// The signals that end a pack from outside in the ordinary way: Ctrl-C, kill, a closed
// terminal.
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

// The temporary file for the handlers. It is set and cleared with the signals blocked, so a
// handler sees either no file or the whole name of one that exists.
char g_tempPath[4096];
volatile sig_atomic_t g_tempExists = 0;

void RemoveTemporaryAndEnd(int signal) {
  if (g_tempExists) unlink(g_tempPath);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

sigset_t CleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

// While it lives, the cleanup signals remove the temporary file; a signal the process was told
// to ignore (nohup) stays ignored.
class TemporaryGuard {
 public:
  TemporaryGuard() {
    for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = RemoveTemporaryAndEnd;
      sigemptyset(&action.sa_mask);
      sigaction(kCleanupSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) sigaction(kCleanupSignals[i], &action, nullptr);
    }
  }
  ~TemporaryGuard() {
    Forget();
    for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
      sigaction(kCleanupSignals[i], &previous_[i], nullptr);
    }
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  // Creates the temporary file from `pattern` (ending in XXXXXX) and returns its descriptor,
  // or -1 with errno set.
  int Create(std::string& pattern) {
    const sigset_t set = CleanupSet();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &set, &old);
    int fd = -1;
    if (pattern.size() < sizeof g_tempPath) {
      fd = mkstemp(pattern.data());
      if (fd >= 0) {
        std::memcpy(g_tempPath, pattern.c_str(), pattern.size() + 1);
        g_tempExists = 1;
      }
    } else {
      errno = ENAMETOOLONG;
    }
    const int saved = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return fd;
  }

  // The temporary file is gone (renamed into place or removed): the handlers have nothing to do.
  void Forget() {
    const sigset_t set = CleanupSet();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &set, &old);
    g_tempExists = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }

 private:
  std::array<struct sigaction, kCleanupSignals.size()> previous_{};
};

std::string CannotWrite(const fs::path& path, int error) {
  return "cannot write '" + path.string() + "': " + std::strerror(error);
}

// The permissions a new file gets from the process's umask, as the shell's `>` would give.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool WriteInPlace(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = CannotWrite(path, errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes);
  const int writeError = errno;
  if (close(fd) != 0 && written) {
    error = CannotWrite(path, errno);
    return false;
  }
  if (!written) {
    error = CannotWrite(path, writeError);
    return false;
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool WriteFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  struct stat st {};
  const bool replaces = stat(path.c_str(), &st) == 0;
  if (replaces) {
    if (S_ISDIR(st.st_mode)) {
      error = "cannot write '" + path.string() + "': it is a folder";
      return false;
    }
    if (!S_ISREG(st.st_mode)) return WriteInPlace(path, bytes, error);
  }
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  TemporaryGuard guard;
  const int fd = guard.Create(temp);
  if (fd < 0) {
    error = CannotWrite(path, errno);
    return false;
  }
  // A file that is replaced keeps its mode (a private 0600 file stays private) and, where the
  // process may give it, its owner; a new one gets the umask's.
  bool ok = WriteAll(fd, bytes) && fchmod(fd, replaces ? st.st_mode & 07777 : NewFileMode()) == 0;
  // Only root may give a file away; one's own file may take a group one is in. An owner that
  // cannot be kept is the writer's, as for a new file.
  if (ok && replaces && fchown(fd, st.st_uid, st.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
  }
  int failure = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    error = CannotWrite(path, failure);
  }
  guard.Forget();
  return ok;
}

}  // namespace files
