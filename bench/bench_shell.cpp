// The shell's costs over whole runs on the headless host: the heap's peak while the largest
// body is open on a full directory (it must stay within the 100,000 bytes DOS gives the
// program), and the wall time of a headless tour through every section.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/pc/heap.h"
#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string title;
  uint8_t kind = 1;
  uint32_t bodySize = 0;
};

// An ARTICLES.DAT of the entries, each body filled with a pattern of cells.
std::vector<uint8_t> IssueBytes(const std::vector<Entry>& entries) {
  static const uint8_t kTag[9] = {0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56};
  std::vector<uint8_t> out(entries.size() * 84, 0);
  uint32_t offset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* r = out.data() + i * 84;
    std::copy(kTag, kTag + 9, r);
    r[9] = static_cast<uint8_t>(entries[i].title.size());
    std::copy(entries[i].title.begin(), entries[i].title.end(), r + 10);
    r[75] = entries[i].kind;
    for (int b = 0; b < 4; ++b) {
      r[76 + b] = static_cast<uint8_t>(offset >> (8 * b));
      r[80 + b] = static_cast<uint8_t>(entries[i].bodySize >> (8 * b));
    }
    offset += entries[i].bodySize;
  }
  for (const Entry& e : entries) {
    for (uint32_t k = 0; k < e.bodySize; ++k) out.push_back(k % 2 ? 0x07 : 'a' + k / 2 % 26);
  }
  return out;
}

// A folder holding the issue, removed when the object goes.
class IssueDir {
 public:
  explicit IssueDir(const std::vector<Entry>& entries) {
    path_ = fs::temp_directory_path() / ("movra-bench-shell-" + std::to_string(getpid()));
    fs::create_directories(path_);
    const std::vector<uint8_t> bytes = IssueBytes(entries);
    std::ofstream(path_ / "ARTICLES.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ~IssueDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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
  std::vector<Entry> entries = {{"the largest body", 1, 65'535}};
  for (int k = 1; k < 255; ++k) entries.push_back({"entry " + std::to_string(k), 2, 160});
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
  std::vector<Entry> entries = {
      {"NEWS", 0, 30 * 160}, {"an article", 1, 40 * 160}, {"a review", 3, 25 * 160}};
  for (int k = 1; k <= 10; ++k) {
    entries.push_back({"#" + std::to_string(k), 2, 25 * 160});
    entries.push_back({"#" + std::to_string(k) + " LOGO", 2, 25 * 160});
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
