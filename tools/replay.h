// `movrakit replay`: runs the magazine headless on a key script and reports what it showed;
// and what `movrakit record` shares with it: the script, the folder, the heap, and the
// closing lines the program leaves on the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "tools/command.h"

namespace tools {

int ReplayMain(const std::vector<std::string>& args);

// The exit code replay gives when the script ran out before the program ended, as timeout(1)
// does when its time runs out.
constexpr int kScriptRanOut = 124;

// Reads the key script at `path` (`-`: standard input) and parses it. Nothing, with the
// message in `error`, when it cannot be read or a line is wrong.
std::optional<std::vector<headless::Action>> LoadScript(const std::string& path,
                                                        std::string& error);

// Takes the issue and --heap into `settings`. The issue is the operand after SCRIPT, a DIR or
// FILE as the readers take it, or the folder --dir names. Returns -1 to go on, or the exit code
// with its message already on standard error: 2 for a wrong command line (the heap out of
// range, --dir not a folder, the issue named twice or an operand too many), 1 for an operand
// that is neither a folder nor a regular file. An issue that is not there is a warning (the
// program then ends down its missing-file path). Called after every other check of the
// command line, so that a usage error is told before the issue is looked for.
int TakeRunOptions(const Subcommand& command, const cli::ParsedArgs& a,
                   pc::MachineSettings& settings);

// The rows above the cursor, trailing blanks trimmed, each ending in a newline: the closing
// line the program leaves, and under it the run-time error report if there was one.
std::string ClosingLines(const pc::Machine& machine);

}  // namespace tools
