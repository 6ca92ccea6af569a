// What every movrakit subcommand shares: its options and --help through the one option parser,
// its messages on standard error with outside text made printable, and its one output, a file
// written whole or not at all, or standard output when it is named `-`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace tools {

struct Subcommand {
  const char* name = "";  // as messages start: "movrakit pack"
  std::span<const cli::OptionSpec> options;
  cli::CommandHelp help;
};

// Parses a subcommand's words. Returns nothing when the command is already over, with the exit
// code in `exitCode`: after --help (0) or a usage error (2, its message on standard error).
std::optional<cli::ParsedArgs> ParseSubcommand(const Subcommand& command,
                                               const std::vector<std::string>& args, int& exitCode);

// "movrakit pack: MESSAGE" on standard error, control characters made visible; returns
// cli::kExitFailed.
int Fail(const Subcommand& command, std::string_view message);
// "movrakit pack: warning: MESSAGE" on standard error, likewise.
void Warn(const Subcommand& command, std::string_view message);

// Writes `text` to standard output line by line, each line's control characters made visible.
void PrintLines(std::string_view text);

// The name that stands for standard output (and standard input) on a command line.
constexpr std::string_view kStandardStream = "-";

// Writes `bytes` to `target`. `-` is standard output, refused when it is a terminal and the
// bytes are `binary` (a picture or a data file would reach the terminal as controls); any other
// name is a file, written whole or not at all. False with the reason in `error`.
bool WriteOutput(std::string_view target, std::span<const uint8_t> bytes, bool binary,
                 std::string& error);

// Whether binary output may go to standard output; when not, `error` says why.
bool StandardOutputTakesBinary(std::string& error);

}  // namespace tools
