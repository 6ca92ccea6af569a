// `movrakit replay [--dir DIR] [--out DIR] [--heap BYTES] [--boot-mode N] SCRIPT`
#include "tools/replay.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "console/pc/hardware.h"
#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: movrakit replay [--dir DIR] [--out DIR] [--heap BYTES] [--boot-mode N] SCRIPT\n"
    "  runs the magazine headless in DIR with the key script SCRIPT (a file, or - for\n"
    "  standard input) and writes dumps and final.json to OUT\n";

bool ParseNumber(const std::string& s, long long lo, long long hi, long long& out) {
  int base = 10;
  std::string_view v = s;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    v.remove_prefix(2);
  }
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out, base);
  return ec == std::errc() && end == v.data() + v.size() && out >= lo && out <= hi;
}

bool SupportedBootMode(long long mode) {
  return mode == 2 || mode == 3 || (mode >= 4 && mode <= 6) || (mode >= 0x0D && mode <= 0x13);
}

int Fail(const std::string& message) {
  std::cerr << "movrakit replay: " << message << "\n";
  return 2;
}

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string RTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

int ReplayMain(const std::vector<std::string>& args) {
  pc::MachineSettings settings;
  std::filesystem::path out = ".";
  std::string script;
  bool haveScript = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--dir") {
      if (!value(v)) return Fail("--dir needs a folder");
      settings.dir = v;
    } else if (a == "--out") {
      if (!value(v)) return Fail("--out needs a folder");
      out = v;
    } else if (a == "--heap") {
      long long n = 0;
      if (!value(v) || !ParseNumber(v, 0, pc::Heap::kMaxSize, n)) {
        return Fail("--heap needs a number of bytes from 0 to 100000");
      }
      settings.heapSize = static_cast<uint32_t>(n);
    } else if (a == "--boot-mode") {
      long long n = 0;
      if (!value(v) || !ParseNumber(v, 0, 0xFF, n) || !SupportedBootMode(n)) {
        return Fail("--boot-mode needs a video mode: 2 or 3 (text), 4-6 or 13-19 (graphics)");
      }
      settings.bootMode = static_cast<uint8_t>(n);
    } else if (!haveScript && (a == "-" || a.empty() || a[0] != '-')) {
      script = a;
      haveScript = true;
    } else {
      std::cerr << kUsage;
      return Fail("unknown argument '" + a + "'");
    }
  }
  if (!haveScript) {
    std::cerr << kUsage;
    return 2;
  }

  std::string text;
  if (script == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(script, std::ios::binary);
    if (!in) return Fail("cannot read the script " + script);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string error;
  auto actions = headless::ParseScript(text, error);
  if (!actions) return Fail(script + " " + error);

  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (!std::filesystem::is_directory(out)) return Fail("cannot make the folder " + out.string());

  headless::ScriptedHost host(std::move(*actions));
  pc::Machine machine(host, settings);
  bool writeFailed = false;
  host.onDump = [&](const std::string& name, pc::Machine& m) {
    if (!WriteFile(out / (name + ".json"), headless::SnapshotJson(m, host.Now()))) {
      writeFailed = true;
      std::cerr << "movrakit replay: cannot write " << (out / (name + ".json")).string() << "\n";
    }
  };
  const pc::ProgramResult& result = machine.Run(shell::ProgramEntry);
  if (!WriteFile(out / "final.json", headless::SnapshotJson(machine, host.Now()))) {
    return Fail("cannot write " + (out / "final.json").string());
  }
  if (writeFailed) return 2;
  if (!result.ended) {
    std::cerr << "movrakit replay: the script ran out while the program was still running\n";
    return 124;
  }
  const auto rows = headless::ScreenText(machine.Text());
  const int cursorRow = machine.Bda()[pc::kBdaCursorRow];
  for (int r = 0; r < cursorRow && r < 25; ++r) std::cout << RTrim(rows[r]) << "\n";
  return result.exitCode;
}

}  // namespace tools
