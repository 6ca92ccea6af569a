// The issue-maker's subcommands that work on ARTICLES.DAT: pack, list, check, extract. Each
// takes the words after its name and returns the process's exit code: 0 when it did its job,
// 1 when the job failed (check: the file has an error), 2 when the command line was wrong.
#pragma once

#include <string>
#include <vector>

namespace tools {

int PackMain(const std::vector<std::string>& args);
int ListMain(const std::vector<std::string>& args);
int CheckMain(const std::vector<std::string>& args);
int ExtractMain(const std::vector<std::string>& args);

}  // namespace tools
