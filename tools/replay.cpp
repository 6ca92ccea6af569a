// `movrakit replay`: the magazine run headless on a key script, dumps of the machine written as
// JSON, and the program's own exit code passed on.
#include "tools/replay.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/reader.h"
#include "hosts/realtime/closing.h"
#include "shell/program.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// These names are the ones ReplayMain and TakeRunOptions pass to Value, so a renamed option
// changes in both places. The help below spells out limits that ParseBootMode and TakeRunOptions
// check for themselves, and has to be kept in step with them.
constexpr cli::OptionSpec kReplayOptions[] = {
    {"dir", 0, true}, {"out", 0, true}, {"heap", 0, true}, {"boot-mode", 0, true}};
const Subcommand kReplay{
    "movrakit replay",
    kReplayOptions,
    {.usage = "movrakit replay [OPTION]... SCRIPT [DIR | FILE]\n",
     .about = "Run the magazine headless, on a clock that moves only while it waits, with the\n"
              "key script SCRIPT (a file, or - for standard input), and end with the program's\n"
              "own exit status. Dumps of the machine and final.json go to the --out folder;\n"
              "the closing line the program leaves is printed on standard output.\n",
     .options =
         "      --dir=DIR         run in DIR, the folder of the issue, as a DIR after SCRIPT\n"
         "                        does (default: the current one; FILE is an issue's data\n"
         "                        file under any name)\n"
         "      --out=DIR         write NAME.json for each dump line, and final.json, to DIR\n"
         "                        (default: the current folder)\n"
         "      --heap=BYTES      the heap DOS gives the program, 0 to 100000 (default 100000)\n"
         "      --boot-mode=N     the video mode DOS leaves the display in: 2 or 3 (text),\n"
         "                        4-6 or 13-19 (graphics); 0x prefix for hexadecimal\n",
     .details = "Script lines (# starts a comment): wait-input; frames N; ms N; press KEY;\n"
                "release KEY; tap KEY; break (Ctrl-Break); dump NAME. KEY is one of Up Down\n"
                "Left Right PgUp PgDn Home End Insert Enter Esc Space Tab Backspace F1 F2 F3\n"
                "F4 F5 F6 F7 F8 F9 F10 F11 F12, or a single printable character.\n",
     .exitStatus = "  0    the program ended normally (or found no ARTICLES.DAT)\n"
                   "  255  the program ended after Ctrl-Break\n"
                   "  N    the program stopped on run-time error N\n"
                   "  124  the script ran out before the program ended\n"
                   "  1    SCRIPT could not be read or has a wrong line, the issue named is\n"
                   "       neither a folder nor a file, or a dump could not be written\n"
                   "  2    the command line was wrong (the message says how)\n"}};

// Writes `out` only when the mode is accepted, so a refused one leaves the caller's setting as it
// was. "0x13" and "19" both give 19; "0x07" is read as a number but refused by the list of modes.
bool ParseBootMode(const std::string& s, uint8_t& out) {
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  std::optional<long long> n;
  if (hex) {
    long long value = 0;
    const std::string digits = s.substr(2);
    // from_chars takes no 0x prefix, so the digits are cut out first. It also stops quietly at the
    // first character it cannot use: "0x1g" reads as 1 with `end` at the g, and only the
    // comparison with the end of the text refuses it.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec == std::errc() && end == digits.data() + digits.size() && value <= 0xFF) n = value;
  } else {
    n = cli::ParseInteger(s, 0, 0xFF);
  }
  if (!n) return false;
  const long long mode = *n;
  // Modes 0, 1 and 7 to 12 are refused here, and so is a negative number, which the hexadecimal
  // branch lets through because it checks only the upper limit.
  if (!(mode == 2 || mode == 3 || (mode >= 4 && mode <= 6) || (mode >= 0x0D && mode <= 0x13))) {
    return false;
  }
  out = static_cast<uint8_t>(mode);
  return true;
}

// Replaces a file already there. The flush comes before the stream's state is read, so that an
// error in writing out buffered text is reported; a file that could not be opened gives false as
// well.
bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

// Gives nothing and fills `error` when the script cannot be read or parsed. The whole text is read
// before parsing, so a script on standard input has to reach its end before the run starts.
std::optional<std::vector<headless::Action>> LoadScript(const std::string& path,
                                                        std::string& error) {
  std::string text;
  if (path == kStandardStream) {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::error_code ec;
    // Some systems let a folder be opened as a file, and it would then read as an empty script. If
    // the test itself fails, the path counts as no folder and the opening below decides.
    if (fs::is_directory(path, ec)) {
      error = "the script " + path + " is a folder";
      return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "cannot read the script " + path;
      return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string why;
  auto actions = headless::ParseScript(text, why);
  if (!actions) error = (path == kStandardStream ? "standard input" : path) + ": " + why;
  return actions;
}

// Returns -1 when the run may go on, otherwise the exit code to end with, so callers test for 0 or
// more. Operand 0 is the script and operand 1, if given, the issue. `settings` may already hold
// the new heap size when a later check fails.
int TakeRunOptions(const Subcommand& command, const cli::ParsedArgs& a,
                   pc::MachineSettings& settings) {
  const auto usage = [&](const std::string& message) {
    return cli::UsageError(command.name, message);
  };
  if (a.operands.size() > 2) {
    return usage("give one key script and at most one issue, not " + cli::Printable(a.operands[2]) +
                 " too");
  }
  if (const std::string* heap = a.Value("heap")) {
    const std::optional<long long> n = cli::ParseInteger(*heap, 0, pc::Heap::kMaxSize);
    if (!n) {
      return usage("--heap needs a number of bytes from 0 to 100000, not '" +
                   cli::Printable(*heap) + "'");
    }
    settings.heapSize = static_cast<uint32_t>(*n);
  }
  const std::string* dir = a.Value("dir");
  // An issue named both ways is refused rather than one silently winning over the other.
  if (dir != nullptr && a.operands.size() == 2) {
    return usage("name the issue once: --dir " + cli::Printable(*dir) + " or " +
                 cli::Printable(a.operands[1]));
  }
  cli::IssueLocation issue;
  if (dir != nullptr) {
    std::error_code ec;
    if (!fs::is_directory(*dir, ec)) return usage("there is no folder " + cli::Printable(*dir));
    issue.dir = *dir;
  } else if (a.operands.size() == 2) {
    std::string why;
    std::optional<cli::IssueLocation> located = cli::LocateIssue(a.operands[1], why);
    if (!located) return Fail(command, why);
    issue = std::move(*located);
  }
  std::string why;
  // A missing issue is only a warning, as the program has its own ending for that case and the
  // replay should show it.
  if (!cli::IssuePresent(issue, why)) {
    Warn(command, why + ": the program will end at once with its \"not found\" line");
  }
  cli::ServeIssue(issue, settings);
  return -1;
}

// Reads the machine as it stands, so it is called after Run has returned.
std::string ClosingLines(const pc::Machine& machine) {
  return realtime::ClosingRows(machine, realtime::ClosingStyle::kText);
}

// The options, the script and the output folder are settled in that order before the machine is
// built. A wrong option or script therefore ends the command without leaving a new folder behind.
int ReplayMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kReplay, args, exitCode);
  if (!a) return exitCode;
  if (a->operands.empty()) return cli::UsageError(kReplay.name, "name the key script to run");
  pc::MachineSettings settings;
  if (const std::string* mode = a->Value("boot-mode")) {
    if (!ParseBootMode(*mode, settings.bootMode)) {
      return cli::UsageError(kReplay.name,
                             "--boot-mode needs a video mode: 2 or 3 (text), 4-6 "
                             "or 13-19 (graphics)");
    }
  }
  if (const int code = TakeRunOptions(kReplay, *a, settings); code >= 0) return code;
  std::string error;
  const fs::path out = a->Value("out") ? fs::path(*a->Value("out")) : fs::path(".");
  auto actions = LoadScript(a->operands[0], error);
  if (!actions) return Fail(kReplay, error);

  std::error_code ec;
  // The result of this call is not tested, since it also returns false for a folder that already
  // exists. What counts is whether a folder is there afterwards.
  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) return Fail(kReplay, "cannot make the folder " + out.string());

  // The host is declared before the machine that is built on it, and so outlives it.
  headless::ScriptedHost host(std::move(*actions));
  pc::Machine machine(host, settings);
  bool writeFailed = false;
  // A failed dump does not stop the run: it is reported at once, later dumps are still tried, and
  // the flag decides the exit code afterwards. A name used twice keeps only the last dump, and one
  // called "final" is overwritten by the snapshot after the run.
  host.onDump = [&](const std::string& name, pc::Machine& m) {
    const fs::path file = out / (name + ".json");
    if (!WriteText(file, headless::SnapshotJson(m, host.Now()))) {
      writeFailed = true;
      Fail(kReplay, "cannot write " + file.string());
    }
  };
  const pc::ProgramResult& result = machine.Run(shell::ProgramEntry);
  // Written even when the script ran out or a dump failed, so the last state can still be looked
  // at.
  if (!WriteText(out / "final.json", headless::SnapshotJson(machine, host.Now()))) {
    return Fail(kReplay, "cannot write " + (out / "final.json").string());
  }
  // A failed write comes before a script that ran out, and both before the program's own code. A
  // program that ended with 0 thus still gives a failure if one of its dumps is missing.
  if (writeFailed) return cli::kExitFailed;
  if (!result.ended) {
    std::cerr << kReplay.name << ": the script ran out while the program was still running\n";
    return kScriptRanOut;
  }
  std::cout << ClosingLines(machine);
  return result.exitCode;
}

}  // namespace tools
