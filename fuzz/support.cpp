// The fuzz targets' scratch folder and the headless reader run.
#include "fuzz/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "hosts/headless/headless.h"
#include "shell/program.h"

namespace fuzz {

namespace {

std::filesystem::path g_scratch;

void RemoveScratch() {
  std::error_code ec;
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ec);
}

}  // namespace

const std::filesystem::path& ScratchDir() {
  if (g_scratch.empty()) {
    // In memory where the system has a folder for that: a reader target writes its file for
    // every input, and on a disk the truncation and rewrite cost a tenth of a run.
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0
            ? shm
            : std::filesystem::temp_directory_path();
    std::string pattern = (base / "movra-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "cannot make the scratch folder");
    g_scratch = pattern;
    std::atexit(RemoveScratch);
  }
  return g_scratch;
}

std::filesystem::path WriteScratch(std::string_view name, std::span<const uint8_t> bytes) {
  const std::filesystem::path path = ScratchDir() / std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(out.flush()), "cannot write a scratch file");
  return path;
}

// One machine and one host for the process, reset for every run: a new machine for every
// input cost a twentieth of a short run.
ReaderRun RunReader(const std::filesystem::path& dir, std::string_view script) {
  static headless::ScriptedHost host;
  static std::unique_ptr<pc::Machine> machine;
  std::string error;
  auto actions = headless::ParseScript(script, error);
  Require(actions.has_value(), "the run's script does not parse");
  host.Restart(std::move(*actions));
  if (machine && machine->Settings().dir == dir) {
    machine->Reset();
  } else {
    pc::MachineSettings settings;
    settings.dir = dir;
    machine.reset();
    machine = std::make_unique<pc::Machine>(host, settings);
  }
  ReaderRun run;
  run.result = machine->Run(shell::ProgramEntry);
  run.heapUsed = machine->ProgramHeap().Used();
  return run;
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
