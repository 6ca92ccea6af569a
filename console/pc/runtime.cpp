// The run time: program end, the console, the delay, record files and the heap, all acting
// on the current machine.
#include "console/pc/runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console/pc/machine.h"
#include "console/pc/runtime_state.h"

namespace pc {

namespace {

// DOS gives a program 20 handles, five of them taken by the standard devices.
constexpr size_t kMaxOpenFiles = 15;

Machine::RuntimeState& State() {
  return Current().Runtime();
}

void Fail(int code, const std::source_location& at) {
  if (State().ioChecks) RunError(code, at);
  State().ioResult = code;
}

void ScrollUp(Machine& m) {
  uint8_t* text = m.Text();
  constexpr int kLastRow = kTextScreenBytes - kTextRowBytes;
  std::copy(text + kTextRowBytes, text + kTextScreenBytes, text);
  for (int c = 0; c < kTextColumns; ++c) {
    text[kLastRow + c * 2] = 0x20;
    text[kLastRow + c * 2 + 1] = State().textAttr;
  }
}

// Console output without the break check, used for the break's own "^C" and the report.
void WriteRaw(uint8_t ch) {
  Machine& m = Current();
  uint8_t col = m.Bda()[kBdaCursorCol];
  uint8_t row = m.Bda()[kBdaCursorRow];
  auto newLine = [&] {
    if (++row >= kTextRows) {
      ScrollUp(m);
      row = kTextRows - 1;
    }
  };
  switch (ch) {
    case 7:  // the bell makes no sound here
      break;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      newLine();
      break;
    case 13:
      col = 0;
      break;
    default: {
      const uint32_t at = kTextSegment * 16u + (row * kTextColumns + col) * 2u;
      m.PokeB(at, ch);
      m.PokeB(at + 1, State().textAttr);
      if (++col >= kTextColumns) {
        col = 0;
        newLine();
      }
    }
  }
  m.SetCursorPosition(col, row);
}

void WriteRawText(std::string_view text) {
  for (char ch : text) WriteRaw(static_cast<uint8_t>(ch));
}

// A recorded Ctrl-Break ends the program: the keys typed ahead go, "^C" and a line end are
// written, and the exit code is 255.
void CheckBreak() {
  Machine& m = Current();
  if (!m.BreakPending()) return;
  m.ClearBreak();
  m.SetBdaWord(kBdaKeyTail, m.BdaWord(kBdaKeyHead));
  WriteRawText("^C\r\n");
  Halt(kBreakExitCode);
}

bool ValidDosName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool CheckOpen(File& file, const std::source_location& at) {
  if (file.handle >= 0) return true;
  Fail(kErrFileNotOpen, at);
  return false;
}

}  // namespace

uint32_t PlaceOf(const std::source_location& at) {
  std::string_view file = at.file_name();
  if (const size_t slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  const uint16_t segment = static_cast<uint16_t>(hash ^ hash >> 16);
  return static_cast<uint32_t>(segment) << 16 | (at.line() & 0xFFFF);
}

void Halt(int exitCode) {
  throw ProgramEnd{exitCode & 0xFF, 0, 0};
}

void RunError(int code, std::source_location at) {
  throw ProgramEnd{code, code, PlaceOf(at)};
}

void SetExitProc(ExitProc proc) {
  State().exitProc = proc;
}

// --- Console ---------------------------------------------------------------------------------

void ConsoleInit() {
  Machine& m = Current();
  const uint8_t mode = m.Bda()[kBdaVideoMode];
  if (mode > 3 && mode != 7) m.SetVideoMode(3);
  const uint32_t cell = m.Bda()[kBdaCursorRow] * kTextColumns + m.Bda()[kBdaCursorCol];
  State().textAttr = m.PeekB(kTextSegment * 16u + cell * 2 + 1) & 0x7F;
}

void GotoXY(uint8_t col, uint8_t row) {
  if (col < 1 || col > kTextColumns || row < 1 || row > kTextRows) return;
  Current().SetCursorPosition(static_cast<uint8_t>(col - 1), static_cast<uint8_t>(row - 1));
}

void ClrEol() {
  Machine& m = Current();
  const uint32_t row = m.Bda()[kBdaCursorRow];
  for (uint32_t col = m.Bda()[kBdaCursorCol]; col < kTextColumns; ++col) {
    const uint32_t at = kTextSegment * 16u + (row * kTextColumns + col) * 2;
    m.PokeB(at, 0x20);
    m.PokeB(at + 1, State().textAttr);
  }
}

void WriteChar(uint8_t ch) {
  CheckBreak();
  WriteRaw(ch);
}

void Write(std::string_view text) {
  CheckBreak();
  WriteRawText(text);
}

void WriteLn(std::string_view text) {
  Write(text);
  WriteRawText("\r\n");
}

uint8_t TextAttr() {
  return State().textAttr;
}

void Delay(uint16_t ms) {
  if (ms == 0) return;
  Machine& m = Current();
  m.Block(m.Now() + Ms(ms), WaitKind::kNone);
}

// --- Files -----------------------------------------------------------------------------------

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EBADF:
      return kErrInvalidHandle;
    case EIO:
      return kErrCriticalBase + kCriticalReadFault;
    default:
      return kErrAccessDenied;
  }
}

std::filesystem::path HostFileFor(const std::filesystem::path& dir, std::string_view name) {
  const std::filesystem::path exact = dir / std::string(name);
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) return exact;
  std::vector<std::string> matches;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (SameIgnoringCase(e->d_name, name)) matches.emplace_back(e->d_name);
    }
    closedir(d);
  }
  if (matches.empty()) return exact;
  return dir / *std::min_element(matches.begin(), matches.end());
}

// The host file a DOS name opens: one the host serves under that name, else the name in the
// current directory.
std::string HostPathOf(std::string_view name, bool& served) {
  for (const ServedFile& f : Current().Settings().servedFiles) {
    if (SameIgnoringCase(f.dosName, name)) {
      served = true;
      return f.path;
    }
  }
  served = false;
  return HostFileFor(Current().Settings().dir, name).string();
}

void Reset(File& file, std::string_view name, uint32_t recordSize, std::source_location at) {
  if (file.handle >= 0) Close(file, at);
  file.recordSize = std::max<uint32_t>(recordSize, 1);
  if (State().openFiles.size() >= kMaxOpenFiles) return Fail(kErrTooManyOpenFiles, at);
  if (!ValidDosName(name)) return Fail(kErrPathNotFound, at);
  Machine& m = Current();
  const auto refuse = [&](const std::string& path, int code, bool notRegular) {
    m.NoteRefusedOpen({std::string(name), path, code, notRegular});
    Fail(code, at);
  };
  bool served = false;
  const std::string path = HostPathOf(name, served);
  if (!served) {
    const std::string& dir = m.Settings().dir;
    struct stat dst {};
    if (stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
      return refuse(path, kErrPathNotFound, false);
    }
  }
  // Opened without blocking, so a pipe or a device under the name cannot hold the program up
  // in open(); only regular files are files to DOS here.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refuse(path, DosErrorFromErrno(errno), false);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse(path, kErrAccessDenied, true);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.handle = fd;
  State().openFiles.push_back(fd);
}

void BlockRead(File& file, void* buffer, uint32_t count, std::source_location at) {
  if (!CheckOpen(file, at)) return;
  const size_t want = static_cast<size_t>(count) * file.recordSize;
  size_t got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (got < want) {
    const ssize_t n = read(file.handle, out + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno == EISDIR ? kErrAccessDenied : kErrCriticalBase + kCriticalReadFault;
      return Fail(code, at);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < want) Fail(kErrReadPastEnd, at);
}

void Seek(File& file, uint32_t record, std::source_location at) {
  if (!CheckOpen(file, at)) return;
  const off_t to = static_cast<off_t>(record) * file.recordSize;
  if (lseek(file.handle, to, SEEK_SET) < 0) Fail(kErrCriticalBase + 6, at);
}

bool Eof(File& file, std::source_location at) {
  if (!CheckOpen(file, at)) return true;
  struct stat st {};
  const off_t pos = lseek(file.handle, 0, SEEK_CUR);
  if (pos < 0 || fstat(file.handle, &st) != 0) {
    Fail(kErrCriticalBase + kCriticalReadFault, at);
    return true;
  }
  return pos >= st.st_size;
}

// Only a descriptor this run opened is closed: a record left over from an earlier run names
// a handle DOS no longer knows.
void Close(File& file, std::source_location at) {
  if (!CheckOpen(file, at)) return;
  std::vector<int>& open = State().openFiles;
  const auto it = std::find(open.begin(), open.end(), file.handle);
  file.handle = -1;
  if (it == open.end()) return Fail(kErrInvalidHandle, at);
  close(*it);
  open.erase(it);
}

int IOResult() {
  const int code = State().ioResult;
  State().ioResult = 0;
  return code;
}

IoChecksOff::IoChecksOff() : previous_(State().ioChecks) {
  State().ioChecks = false;
}
IoChecksOff::~IoChecksOff() {
  State().ioChecks = previous_;
}

// --- Heap ------------------------------------------------------------------------------------

void* GetMem(uint32_t size, std::source_location at) {
  if (size == 0) return nullptr;
  void* p = Current().ProgramHeap().Allocate(size);
  if (p == nullptr) RunError(kErrHeapOverflow, at);
  return p;
}

void FreeMem(void* block, uint32_t size, std::source_location at) {
  if (block == nullptr && size == 0) return;
  if (!Current().ProgramHeap().Free(block, size)) RunError(kErrInvalidPointer, at);
}

uint32_t HeapUsed() {
  return Current().ProgramHeap().Used();
}

// --- Program entry and end -------------------------------------------------------------------

void Machine::CloseFiles() {
  for (int fd : runtime_->openFiles) close(fd);
  runtime_->openFiles.clear();
}

const ProgramResult& Machine::Run(void (*entry)()) {
  result_ = {};
  CloseFiles();
  *runtime_ = {};
  ProgramEnd end;
  auto finish = [&](const ProgramEnd& e) { end = e; };
  // At the latest when the program ends, a recorded break is acted on: before the exit
  // procedure, and again after it for a break typed while it ran (past its last console
  // output), when the program is over and the break only writes "^C" and sets the exit code.
  auto actOnBreak = [&] {
    if (end.errorCode != 0 || !breakPending_) return;
    try {
      CheckBreak();
    } catch (const ProgramEnd& e) {
      finish(e);
    }
  };
  try {
    try {
      entry();
    } catch (const ProgramEnd& e) {
      finish(e);
    }
    actOnBreak();
    // The registration is cleared before the call, so a failure inside the exit procedure
    // ends the program without calling it again.
    if (ExitProc proc = runtime_->exitProc) {
      runtime_->exitProc = nullptr;
      try {
        proc();
      } catch (const ProgramEnd& e) {
        finish(e);
      }
    }
    actOnBreak();
  } catch (const HostStop&) {
    CloseFiles();
    result_.ended = false;
    return result_;
  }
  CloseFiles();
  if (end.errorCode != 0) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", end.errorCode,
                  end.place >> 16, end.place & 0xFFFF);
    result_.report = line;
    WriteRawText(result_.report);
    WriteRawText("\r\n");
  }
  result_.ended = true;
  result_.exitCode = end.exitCode;
  result_.errorCode = end.errorCode;
  return result_;
}

}  // namespace pc
