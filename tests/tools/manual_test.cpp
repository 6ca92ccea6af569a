// The manual pages the build makes say what the programs' --help says: every line of the help
// of movra, movrakit and each subcommand (and movra-window, when it is built) is in the page as
// groff prints it, so a page cannot drift from the program it documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = MOVRA_BINARY_DIR;

// What a command printed on standard output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Runs of blanks and line ends as one blank, so text that groff has filled compares with the
// lines it came from.
std::string Collapsed(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A section heading of --help ("Options:", "Exit status:"), which the page prints as its own
// heading.
bool Heading(const std::string& line) {
  if (line.empty() || line.back() != ':' || line[0] < 'A' || line[0] > 'Z') return false;
  return line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") ==
         line.size() - 1;
}

// The subcommands a --help lists under "Commands:", one a line, each the first word.
std::vector<std::string> ListedCommands(const std::string& help) {
  std::vector<std::string> commands;
  size_t at = help.find("\nCommands:\n");
  if (at == std::string::npos) return commands;
  at += 11;
  while (at + 2 < help.size() && help.compare(at, 2, "  ") == 0) {
    const size_t end = help.find_first_of(" \n", at + 2);
    commands.push_back(help.substr(at + 2, end - at - 2));
    at = help.find('\n', at) + 1;
  }
  return commands;
}

// Every line of `help` that is missing from the rendered `page`.
std::vector<std::string> Missing(const std::string& help, const std::string& page) {
  const std::string text = Collapsed(page);
  std::vector<std::string> missing;
  size_t at = 0;
  while (at < help.size()) {
    const size_t end = std::min(help.find('\n', at), help.size());
    std::string line = Collapsed(help.substr(at, end - at));
    at = end + 1;
    for (const char* prefix : {"Usage: ", "or: "}) {
      if (line.rfind(prefix, 0) == 0) line.erase(0, std::string(prefix).size());
    }
    if (line.empty() || Heading(line)) continue;
    if (text.find(line) == std::string::npos) missing.push_back(line);
  }
  return missing;
}

TEST(Manual, EveryPageSaysWhatHelpSays) {
  if (Output("command -v groff").empty()) GTEST_SKIP() << "no groff to print the pages";
  struct Program {
    std::string name;
    fs::path binary;
  };
  const std::vector<Program> programs = {
      {"movra", kBuild / "hosts/terminal/movra"},
      {"movrakit", kBuild / "tools/movrakit"},
      {"movra-window", kBuild / "hosts/window/movra-window"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    if (!fs::exists(p.binary)) {
      EXPECT_EQ(p.name, "movra-window") << "only the window host may be left out of a build";
      continue;
    }
    const fs::path page = kBuild / "packaging" / (p.name + ".1");
    ASSERT_TRUE(fs::exists(page)) << page;
    const std::string printed =
        Output("groff -man -Tascii -rLL=300n -P-cbou '" + page.string() + "' 2>/dev/null");
    ASSERT_NE(printed.find("NAME"), std::string::npos) << printed;
    const std::string program = "'" + p.binary.string() + "'";
    std::vector<std::string> helps = {program + " --help"};
    const std::vector<std::string> subcommands = ListedCommands(Output(program + " --help"));
    if (p.name == "movrakit") {
      EXPECT_GE(subcommands.size(), 7u);
    }
    for (const std::string& s : subcommands) helps.push_back(program + " " + s + " --help");
    for (const std::string& command : helps) {
      const std::string help = Output(command);
      ASSERT_FALSE(help.empty()) << command;
      for (const std::string& line : Missing(help, printed)) {
        ADD_FAILURE() << command << ": the page lacks \"" << line << "\"";
      }
    }
  }
}

}  // namespace
