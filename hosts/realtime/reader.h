// The life of a reader's run, the same for every live host: where the issue is (and the
// note when it is missing), the key log to start from played at once, the program's run, its
// last frame, the key log written, the closing rows and the exit status. A host's `main` is
// its LiveHost and a call of RunReader.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/reader.h"
#include "console/pc/machine.h"
#include "hosts/realtime/core.h"

namespace realtime {

// The most a key log given to start from may hold: 16 MiB (a day of reading with a key in
// every frame is about that much), and a day of display time, as a link to a screen.
constexpr uint64_t kMaxStartFromBytes = uint64_t{16} << 20;

// What a live host gives the run beside its Platform.
class LiveHost {
 public:
  virtual ~LiveHost() = default;
  virtual realtime::Core& Core() = 0;
  // Takes the screen (the terminal, a window). False with one sentence for the reader.
  virtual bool Open(std::string& error) = 0;
  // Gives the screen back. Safe to call again.
  virtual void Close() = 0;
  // The signal from outside that stopped the run, or 0 (stopped without one: a window
  // closed).
  virtual int StopSignal() const = 0;
  // Whether a missing issue is the program's to say, as on the machine it was made for (its
  // own "not found" line, the closing line and exit code 0, on the screen the reader was
  // started from), rather than one line before the screen is taken (a window would open
  // only to close again).
  virtual bool ShowsMissingIssue() const { return false; }
  // After the program's own end and Close: the closing rows where the reader was started
  // from (by default on standard output, in its colours when it is a terminal).
  virtual void WriteClosingRows(const pc::Machine& machine);
};

// Runs `entry` on a machine whose host is `host`'s core, as `command` with `args` says
// (`--start-from FILE`, `--key-log FILE`), and returns the process's exit status: the
// program's own, cli::kSignalExitBase + N after a stop by signal N, 0 after a stop without
// one, cli::kExitFailed when the reader cannot start, cli::kInternalErrorExit after an error
// of its own.
int RunReader(LiveHost& host, const cli::ReaderCommand& command, const cli::ReaderArgs& args,
              void (*entry)());

// The program's run on a new machine that serves `issue`, the checked key log `startFrom`
// (CheckKeyLog; may be empty) played at once to its end, and after the program's own end the
// display's next frame; `after` sees the machine and its result before the machine goes.
void RunProgram(Core& core, const cli::IssueLocation& issue, std::string_view startFrom,
                void (*entry)(),
                const std::function<void(const pc::Machine&, const pc::ProgramResult&)>& after);

// Whether `text` is a key log a run may start from: only frames, ms, press, release, tap and
// break lines, naming at most a day of display time. False with the reason in `error`.
bool CheckKeyLog(std::string_view text, std::string& error);

// Reads the key log at `path` to start from: a regular file of at most kMaxStartFromBytes
// naming at most a day of display time. Nothing, with one sentence in `error`, otherwise.
std::optional<std::string> ReadStartFrom(const std::string& path, std::string& error);

// Writes the run's key log to `path` whole or not at all, where nothing or a regular file
// stands (never through a symbolic link, into a FIFO or a device). False with `error`.
bool WriteKeyLogFile(const Core& core, bool ended, const std::string& path, std::string& error);

}  // namespace realtime
