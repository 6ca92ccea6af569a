// What every reader of an issue (the terminal's `movra`, the desktop window's `movra-window`)
// shares on its command line: where the issue is (no operand: the current folder; a folder;
// or a data file under any name), `--help` with the keys and exit codes, `--version`, and the
// line that explains, after the program has ended down its missing-file path, where the issue
// was looked for and how to point the reader at one.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "articles/articles.h"
#include "cli/options.h"
#include "console/pc/machine.h"

namespace cli {

// The name the program opens its issue under, in DOS's current folder: the article store's.
constexpr const char* kIssueFileName = articles::kFileName;

// Where a reader finds its issue.
struct IssueLocation {
  std::filesystem::path dir = ".";  // DOS's current folder
  std::filesystem::path file;       // a data file served as ARTICLES.DAT, or empty
};

// What one reader adds to the shared command line.
struct ReaderCommand {
  const char* program = "movra";
  const char* summary = "";             // one sentence: what this reader shows the issue in
  std::span<const OptionSpec> options;  // the reader's own options
  const char* optionsHelp = "";         // their lines for --help, each ending in a newline
  const char* keysHelp = "";  // the reader's own keys for --help, each ending in a newline
  const char* exitHelp = "";  // the reader's own exit codes for --help, likewise
  // The line for exit status 0, where the reader ends with it in other cases than the shared
  // ones.
  const char* exitOkHelp = "  0      the issue was read to its end, or it has no ARTICLES.DAT\n";
};

struct ReaderArgs {
  IssueLocation issue;
  ParsedArgs parsed;  // the reader's own options
};

// Where an issue operand (DIR or FILE) points: a folder is DOS's current folder, and any
// other regular file is the issue's data file. Nothing when the operand is neither, with one
// sentence naming it in `why`.
std::optional<IssueLocation> LocateIssue(const std::filesystem::path& operand, std::string& why);

// Parses a reader's command line. Returns -1 when the reader should go on with `out` filled
// in; otherwise the exit code to end with at once (after --help or --version: 0; after a usage
// error or an operand that is neither a folder nor a regular file: 2 or 1, with the message
// already on standard error).
int ParseReaderArgs(const ReaderCommand& command, int argc, char** argv, ReaderArgs& out);

// The help text of a reader, as --help prints it.
std::string ReaderHelp(const ReaderCommand& command);
// "movra 1.0.0", and the line under it, as --version prints it.
std::string VersionText(const char* program);

// Sets up the machine to serve the issue: DOS's current folder and, for a data file, the file
// under the name the program opens.
void ServeIssue(const IssueLocation& issue, pc::MachineSettings& settings);

// The issue's data file: the file given, or the one the program opens as ARTICLES.DAT in the
// folder (pc::HostFileFor: the exact name, else the first spelling in byte order). Nothing
// when it is not there or is not a regular file, with one sentence naming the path that was
// looked for in `why`.
std::optional<std::filesystem::path> FindIssueFile(const IssueLocation& issue, std::string& why);

// Whether the issue's data file is there and is a regular file; when not, `why` holds one
// sentence naming the path that was looked for.
bool IssuePresent(const IssueLocation& issue, std::string& why);

// How to point the reader at an issue, after a sentence saying there is none: "start movra in
// the folder of an issue, or name it: movra DIR or movra FILE".
std::string PointAtIssue(const char* program);

// After the program ended: when it could not open its issue, one line for standard error
// saying where it looked and how to point the reader at an issue. Empty otherwise.
std::string MissingIssueNote(const char* program, const IssueLocation& issue,
                             const pc::ProgramResult& result);

}  // namespace cli
