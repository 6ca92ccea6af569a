// The reader's run.
#include "hosts/realtime/reader.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "cli/exits.h"
#include "files/files.h"
#include "files/write.h"
#include "hosts/realtime/closing.h"
#include "hosts/realtime/link.h"
#include "script/script.h"

namespace realtime {

namespace {

int Fail(const cli::ReaderCommand& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", command.program, cli::Printable(message).c_str());
  return cli::kExitFailed;
}

}  // namespace

void LiveHost::WriteClosingRows(const pc::Machine& machine) {
  std::fputs(ClosingRows(machine, ClosingStyleFor(STDOUT_FILENO)).c_str(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> ReadStartFrom(const std::string& path, std::string& error) {
  const std::optional<std::vector<uint8_t>> bytes =
      files::ReadFile(path, error, kMaxStartFromBytes);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!CheckKeyLog(text, error)) return std::nullopt;
  return text;
}

bool CheckKeyLog(std::string_view text, std::string& error) {
  const std::optional<std::vector<script::Action>> actions = script::ParseScript(text, error);
  if (!actions) return false;
  pc::Ticks total = 0;
  for (const script::Action& a : *actions) {
    using Type = script::Action::Type;
    if (a.type != Type::kAdvance && !script::KeyEventOf(a)) {
      error = "line " + std::to_string(a.line) +
              ": a key log holds only frames, ms, press, release, tap and break lines";
      return false;
    }
    // Each line says at most a day, so the sum cannot overflow before it is caught.
    if (a.type == Type::kAdvance) total += a.ticks;
    if (total > kMaxPlayedTicks) {
      error = "line " + std::to_string(a.line) +
              ": the log names more than a day of reading, longer than the reader plays back";
      return false;
    }
  }
  return true;
}

void RunProgram(Core& core, const cli::IssueLocation& issue, std::string_view startFrom,
                void (*entry)(),
                const std::function<void(const pc::Machine&, const pc::ProgramResult&)>& after) {
  std::string why;
  if (!startFrom.empty() && !core.FastForward(startFrom, why, true)) {
    throw std::invalid_argument("the key log to start from: " + why);
  }
  pc::MachineSettings settings;
  cli::ServeIssue(issue, settings);
  pc::Machine machine(core, settings);
  const pc::ProgramResult& result = machine.Run(entry);
  if (result.ended) core.Finish(machine);
  after(machine, result);
}

bool WriteKeyLogFile(const Core& core, bool ended, const std::string& path, std::string& error) {
  if (!files::MayReplace(path, error)) return false;
  const std::string log = core.KeyLog(ended);
  return files::WriteFileAtomically(
      path, {reinterpret_cast<const uint8_t*>(log.data()), log.size()}, error);
}

int RunReader(LiveHost& host, const cli::ReaderCommand& command, const cli::ReaderArgs& args,
              void (*entry)()) {
  std::string why;
  std::optional<std::string> startFrom;
  if (const std::string* path = args.parsed.Value("start-from")) {
    startFrom = ReadStartFrom(*path, why);
    if (!startFrom) return Fail(command, "cannot start from the key log " + *path + ": " + why);
  }
  const std::string* keyLog = args.parsed.Value("key-log");
  if (keyLog != nullptr && !files::MayReplace(*keyLog, why)) {
    return Fail(command, "cannot write the key log: " + why);
  }
  if (!host.ShowsMissingIssue() && !cli::IssuePresent(args.issue, why)) {
    return Fail(command, why + "; " + cli::PointAtIssue(command.program));
  }
  if (!host.Open(why)) return Fail(command, why);
  int status = cli::kInternalErrorExit;
  try {
    RunProgram(
        host.Core(), args.issue, startFrom ? *startFrom : "", entry,
        [&](const pc::Machine& machine, const pc::ProgramResult& result) {
          host.Close();
          if (keyLog != nullptr && !WriteKeyLogFile(host.Core(), result.ended, *keyLog, why)) {
            Fail(command, "cannot write the key log: " + why);
          }
          if (!result.ended) {
            const int sig = host.StopSignal();
            status = sig != 0 ? cli::kSignalExitBase + sig : 0;
            return;
          }
          host.WriteClosingRows(machine);
          std::fputs(cli::MissingIssueNote(command.program, args.issue, result).c_str(), stderr);
          status = result.exitCode;
        });
  } catch (const std::exception& e) {
    host.Close();
    Fail(command, e.what());
    return cli::kInternalErrorExit;
  }
  return status;
}

}  // namespace realtime
