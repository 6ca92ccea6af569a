// The subcommands' shared command line and output.
#include "tools/command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "files/write.h"

namespace tools {

// Carries a subcommand from its words to its output. ParseSubcommand yields either options to run
// with or an exit code to return at once. Messages and printed lines pass through cli::Printable,
// while WriteOutput sends its bytes unaltered to a file or standard output.
std::optional<cli::ParsedArgs> ParseSubcommand(const Subcommand& command,
                                               const std::vector<std::string>& args,
                                               int& exitCode) {
  std::string error;
  std::optional<cli::ParsedArgs> parsed = cli::Parse(args, command.options, error);
  if (!parsed) {
    exitCode = cli::UsageError(command.name, error);
    return std::nullopt;
  }
  if (parsed->help) {
    std::cout << cli::FormatHelp(command.help);
    exitCode = cli::kExitOk;
    return std::nullopt;
  }
  return parsed;
}

int Fail(const Subcommand& command, std::string_view message) {
  std::cerr << command.name << ": " << cli::Printable(message) << "\n";
  return cli::kExitFailed;
}

void Warn(const Subcommand& command, std::string_view message) {
  std::cerr << command.name << ": warning: " << cli::Printable(message) << "\n";
}

void PrintLines(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::cout << cli::Printable(text.substr(0, end)) << "\n";
    // At the last line `end` is npos, and npos + 1 would wrap to 0 and loop for ever. "a\n" and
    // "a" both print one line; "a\n\nb" keeps its empty middle line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

bool StandardOutputTakesBinary(std::string& error) {
  if (isatty(STDOUT_FILENO)) {
    error = "standard output is a terminal; write to a file, or send - through a pipe";
    return false;
  }
  return true;
}

bool WriteOutput(std::string_view target, std::span<const uint8_t> bytes, bool binary,
                 std::string& error) {
  // Only the exact name matches, so "./-" still writes a file called "-".
  if (target != kStandardStream) {
    return files::WriteFileAtomically(std::string(target), bytes, error);
  }
  if (binary && !StandardOutputTakesBinary(error)) return false;
  // WriteAll bypasses the stream's buffer, so text still held there would otherwise come out after
  // these bytes.
  std::cout.flush();
  if (!files::WriteAll(STDOUT_FILENO, bytes)) {
    error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tools
