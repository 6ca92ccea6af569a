// Running the project's programs as their users do, for the tests of their command lines: a
// real process started through the shell in a folder of the test's, its exit status, and what
// it wrote on standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct Ran {
  int exit = -1;  // -1 when the process did not exit by itself
  std::string out;
  std::string err;
};

// `s` as one word for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `program ARGS` in `dir`, standard input from `input`; its output is caught in files in
// `scratch`.
inline Ran RunIn(const std::filesystem::path& dir, const std::filesystem::path& scratch,
                 const std::string& program, const std::vector<std::string>& args,
                 const std::string& input = "/dev/null") {
  std::string cmd = "cd " + ShellQuote(dir.string()) + " && " + ShellQuote(program);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  const std::filesystem::path out = scratch / "stdout", err = scratch / "stderr";
  cmd +=
      " <" + ShellQuote(input) + " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

}  // namespace testing_support
