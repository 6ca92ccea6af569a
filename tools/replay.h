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

// Takes --dir and --heap into `settings`. False with the message in `error` when the folder is
// not one or the heap is out of range; a folder without an ARTICLES.DAT is a warning on
// standard error (the program then ends down its missing-file path).
bool TakeRunOptions(const Subcommand& command, const cli::ParsedArgs& a,
                    pc::MachineSettings& settings, std::string& error);

// The rows above the cursor, trailing blanks trimmed, each ending in a newline: the closing
// line the program leaves, and under it the run-time error report if there was one.
std::string ClosingLines(const pc::Machine& machine);

}  // namespace tools
