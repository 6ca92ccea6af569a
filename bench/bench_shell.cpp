// The shell's costs over whole runs on the headless host: the heap's peak while the largest
// body is open on a full directory (it must stay within the 100,000 bytes DOS gives the
// program), and the wall time of a headless tour through every section.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/pc/heap.h"
#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"
#include "tests/support/issue_builder.h"

namespace {

namespace fs = std::filesystem;

using testing_support::FixtureEntry;

// A folder holding an ARTICLES.DAT of the entries, removed when the object goes.
struct IssueDir {
  explicit IssueDir(const std::vector<FixtureEntry>& entries) {
    testing_support::WriteIssue(dir.path(), entries);
  }
  const fs::path& path() const { return dir.path(); }
  testing_support::TempDir dir;
};

// A body of `bytes` bytes of cells.
std::vector<uint8_t> Body(uint32_t bytes) {
  std::vector<uint8_t> body(bytes);
  for (uint32_t k = 0; k < bytes; ++k)
    body[k] = k % 2 ? 0x07 : static_cast<uint8_t>('a' + k / 2 % 26);
  return body;
}

// Leaving a viewer with Enter: the viewer still polls the port on its own last frame, so a
// few frames pass before the script waits for the next screen.
constexpr const char* kLeaveViewer = "tap Enter\nframes 3\nwait-input\n";

struct Run {
  bool ended = false;
  int exitCode = -1;
  uint32_t peak = 0;
};

Run RunScript(const fs::path& dir, const std::string& script) {
  headless::ScriptedHost host;
  host.SetFreeRunning(true);
  host.Load(script);
  pc::MachineSettings settings;
  settings.dir = dir;
  pc::Machine machine(host, settings);
  const pc::ProgramResult& r = machine.Run(shell::ProgramEntry);
  return {r.ended, r.exitCode, machine.ProgramHeap().Peak()};
}

// The largest body (65,535 bytes) opened as an article on a directory of 255 entries: the
// directory, the saved DOS screen and the body are on the heap together.
void BM_HeapPeakLargestBody(benchmark::State& state) {
  std::vector<FixtureEntry> entries = {{"the largest body", "", 1, Body(65'535)}};
  for (int k = 1; k < 255; ++k) entries.push_back({"entry " + std::to_string(k), "", 2, Body(160)});
  const IssueDir dir(entries);
  const std::string script = std::string("wait-input\n") + kLeaveViewer +  // the intro
                             "tap Down\ntap Enter\nwait-input\n" +         // the article list
                             "tap Enter\nwait-input\n" + kLeaveViewer +    // the article page
                             "tap Esc\nwait-input\ntap Esc\nwait-input\n" + kLeaveViewer;
  Run run;
  for (auto _ : state) run = RunScript(dir.path(), script);
  if (!run.ended || run.exitCode != 0) {
    state.SkipWithError("the run did not end normally");
    return;
  }
  if (run.peak < 65'535) state.SkipWithError("the largest body was never loaded");
  if (run.peak > pc::Heap::kMaxSize) state.SkipWithError("the heap's peak is above 100,000 bytes");
  state.counters["heap_peak_bytes"] = run.peak;
  state.counters["heap_limit_bytes"] = pc::Heap::kMaxSize;
}
BENCHMARK(BM_HeapPeakLargestBody)->Unit(benchmark::kMillisecond);

// A headless tour: the intro, the NEWS page, an article, a review, a picture and a logo, and
// the end scroller, on a small issue.
void BM_HeadlessTour(benchmark::State& state) {
  std::vector<FixtureEntry> entries = {{"NEWS", "", 0, Body(30 * 160)},
                                       {"an article", "", 1, Body(40 * 160)},
                                       {"a review", "", 3, Body(25 * 160)}};
  for (int k = 1; k <= 10; ++k) {
    entries.push_back({"#" + std::to_string(k), "", 2, Body(25 * 160)});
    entries.push_back({"#" + std::to_string(k) + " LOGO", "", 2, Body(25 * 160)});
  }
  const IssueDir dir(entries);
  std::string script = std::string("wait-input\n") + kLeaveViewer;
  script += std::string("tap Enter\nwait-input\n") + kLeaveViewer;                     // NEWS
  script += std::string("tap Down\ntap Enter\nwait-input\ntap Enter\nwait-input\n") +  // article
            kLeaveViewer + "tap Esc\nwait-input\n";
  script += std::string("tap Down\ntap Enter\nwait-input\ntap Enter\nwait-input\n") +  // review
            kLeaveViewer + "tap Esc\nwait-input\n";
  script += "tap Down\ntap Enter\nwait-input\n";  // gallery
  script += std::string("tap Enter\nwait-input\ntap Enter\nwait-input\n") + kLeaveViewer +
            "tap Esc\nwait-input\n";
  script += std::string("tap Down\ntap Enter\nwait-input\ntap Enter\nwait-input\n") + kLeaveViewer +
            "tap Esc\nwait-input\ntap Esc\nwait-input\n";
  script += std::string("tap Esc\nwait-input\n") + kLeaveViewer;  // the end
  Run run;
  int64_t runs = 0;
  for (auto _ : state) {
    run = RunScript(dir.path(), script);
    ++runs;
  }
  if (!run.ended || run.exitCode != 0) state.SkipWithError("the tour did not end normally");
  state.counters["tours_per_second"] =
      benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessTour)->Unit(benchmark::kMillisecond);

}  // namespace
