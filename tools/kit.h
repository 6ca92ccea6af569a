// The issue-maker's subcommands that work on ARTICLES.DAT: pack, list, check, extract. Each
// takes the arguments after its name and returns the process's exit code: 0 when it did its
// work, 1 when check found an error in the file, 2 for bad arguments, unreadable input or a
// pack or extract that could not be done.
#pragma once

#include <string>
#include <vector>

namespace tools {

int PackMain(const std::vector<std::string>& args);
int ListMain(const std::vector<std::string>& args);
int CheckMain(const std::vector<std::string>& args);
int ExtractMain(const std::vector<std::string>& args);

}  // namespace tools
