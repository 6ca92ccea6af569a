// Command-line options for every program of the project (the readers and each movrakit
// subcommand), parsed the way GNU tools parse them: `--name=value` and `--name value`,
// `-oVALUE` and `-o VALUE`, bundled short flags, unambiguous abbreviations of long names,
// options and operands in any order, `--` ending the options and a lone `-` as an operand.
// The exit codes of every program are the same three: 0 done, 1 the job failed, 2 usage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// One option a command takes. `-h`/`--help` is always there and needs no entry.
struct OptionSpec {
  const char* name = "";  // the long name without its dashes: "output"
  char shortName = 0;     // 'o', or 0 for a long option only
  bool takesValue = false;
  // For an option whose value is a whole number: the range it must lie in, checked with the
  // rest of the command line, so that a wrong number is a usage error before the command
  // looks at its operands. No range when `low` > `high`.
  long long low = 0;
  long long high = -1;
};

struct ParsedArgs {
  std::vector<std::string> operands;
  // Every option given, in order: its long name and its value ("" for a flag).
  std::vector<std::pair<std::string, std::string>> options;
  bool help = false;

  bool Has(std::string_view name) const;
  // The value of the last `name` given, or nullptr.
  const std::string* Value(std::string_view name) const;
  // How many times `name` was given.
  int Count(std::string_view name) const;
};

// Where options may stand: anywhere among the operands (every command), or only before the
// first operand, as a program with subcommands needs so that the subcommand's own options are
// left for it to read.
enum class Order : uint8_t { kPermute, kOptionsFirst };

// Parses `args` (the words after the command's name). A usage error (an unknown or ambiguous
// option, a missing value, a value given to a flag, a number out of its option's range)
// returns nothing, with a message in the GNU wording in `error`.
std::optional<ParsedArgs> Parse(const std::vector<std::string>& args,
                                std::span<const OptionSpec> specs, std::string& error,
                                Order order = Order::kPermute);

// The --help text of a command, laid out as the GNU tools lay theirs out (and as help2man reads
// it to make the manual page): usage lines, what the command does, its options with --help
// last, more paragraphs, and the exit status.
struct CommandHelp {
  const char* usage = "";    // usage lines without "Usage: ", each ending in a newline
  const char* about = "";    // what the command does, lines ending in a newline
  const char* options = "";  // "  -o, --output=FILE     ..." lines, the text from column 25
  const char* details = "";  // paragraphs after the options, or ""
  const char* failed = "";   // what exit status 1 means for this command, one line
  // The whole exit status section instead of 0, 1 and 2, for a command that passes on another
  // program's status; "" for the usual three.
  const char* exitStatus = "";
};
std::string FormatHelp(const CommandHelp& help);

// Writes "COMMAND: MESSAGE" and the pointer to --help to standard error; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

// Text from outside (a file name, a title read from a file) made safe to print on a terminal:
// control characters (C0, DEL and the C1 range, raw or encoded) and bytes that are not
// well-formed UTF-8 are shown as \n, \t, \e or \xNN, so no such text can move the cursor,
// clear the screen or talk to the terminal.
std::string Printable(std::string_view text);

// A whole decimal number in [low, high], or nothing.
std::optional<long long> ParseInteger(std::string_view text, long long low, long long high);

}  // namespace cli
