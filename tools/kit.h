// The issue-maker's subcommands that work on ARTICLES.DAT: pack, list, check, extract.
#pragma once

#include <string>
#include <vector>

namespace tools {

int PackMain(const std::vector<std::string>& args);
int ListMain(const std::vector<std::string>& args);
int CheckMain(const std::vector<std::string>& args);
int ExtractMain(const std::vector<std::string>& args);

}  // namespace tools
