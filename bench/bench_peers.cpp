// Whole commands timed against their peers, as a user runs them: `movrakit render` against
// Debian's ansilove on every file of the shared art and on two generated megabytes (a
// colour-heavy and a plain-text .ans), both with 8-dot cells; `movrakit list` of a full
// 16.7 MB ARTICLES.DAT against `cat` of its 21 KB directory; and the README's tour recorded
// as a GIF against the same recording written a whole frame at a time. Each iteration runs
// the two commands one after the other, so a drift in the machine's speed hits both; the
// figures are medians over the iterations, the ratio the median of the paired ratios. Where a
// peer is not installed the benchmark says so and reports nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/issue_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPairs = 11;  // paired runs of each comparison

// What one finished process cost, from the kernel's accounting of it.
struct Cost {
  double wall = 0;     // seconds
  double cpu = 0;      // user + system seconds
  double peakMib = 0;  // the largest resident size
  bool ok = false;     // it ran and exited with 0
};

Cost Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Cost cost;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return cost;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
             usage.ru_stime.tv_usec * 1e-6;
  cost.peakMib = usage.ru_maxrss / 1024.0;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

bool Installed(const std::string& program) {
  return Run({"sh", "-c", "command -v " + program}).ok;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double FileSize(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  return ec ? 0 : static_cast<double>(size);
}

fs::path Kit() {
  return fs::path(MOVRA_BINARY_DIR) / "tools" / "movrakit";
}

// A folder for the generated inputs and the outputs, made once for the whole run.
const fs::path& Scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("movra-bench-peers-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A small deterministic generator, so every run measures the same files.
struct Random {
  uint32_t state = 12345;
  uint32_t Next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }
};

// A megabyte of ANSI where every cell brings its own colours: an SGR sequence with a random
// foreground, background and intensity before each shaded block, wrapping at column 80.
fs::path ColourHeavyMegabyte() {
  const fs::path path = Scratch() / "colour.ans";
  if (fs::exists(path)) return path;
  static const char kShades[] = {'\xB0', '\xB1', '\xB2', '\xDB', '\xDC', '\xDF', ' '};
  Random r;
  std::string out = "\x1b[0m";
  while (out.size() < (1u << 20)) {
    out += "\x1b[" + std::to_string(r.Next(2)) + ";" + std::to_string(30 + r.Next(8)) + ";" +
           std::to_string(40 + r.Next(8)) + "m";
    out += kShades[r.Next(sizeof kShades)];
  }
  out.resize(1u << 20);
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// A megabyte of plain prose: lines of 20 to 78 characters ending in CR LF, no colour codes.
fs::path PlainTextMegabyte() {
  const fs::path path = Scratch() / "plain.ans";
  if (fs::exists(path)) return path;
  static const char* kWords[] = {
      "text", "mode", "gives", "every", "cell", "a",    "character", "and",    "colour", "the",
      "art",  "of",   "scene", "lives", "in",   "that", "grid",      "shades", "blocks", "lines"};
  Random r;
  std::string out;
  while (out.size() < (1u << 20)) {
    const size_t length = 20 + r.Next(59);
    std::string line;
    while (line.size() < length) line += std::string(kWords[r.Next(20)]) + " ";
    out += line.substr(0, length) + "\r\n";
  }
  out.resize(1u << 20);
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// The largest ARTICLES.DAT there is: 255 entries, each body 409 rows (65,440 bytes). It is
// made in a child process: a process's peak memory is handed on to the programs it starts
// (the kernel keeps it across fork and exec), so this one stays small.
fs::path FullIssue() {
  const fs::path path = Scratch() / "ARTICLES.DAT";
  if (fs::exists(path)) return path;
  const pid_t child = fork();
  if (child != 0) {
    int status = 0;
    waitpid(child, &status, 0);
    return path;
  }
  std::vector<testing_support::FixtureEntry> entries;
  for (int i = 0; i < 255; ++i) {
    entries.push_back(
        {"entry " + std::to_string(i), "bench", 1, testing_support::NumberedBody(409)});
  }
  const std::vector<uint8_t> bytes = testing_support::BuildIssue(entries);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::ofstream(Scratch() / "directory", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), 255 * 84);
  _exit(0);
}

// Runs `ours` and `peer` in turn for every iteration and reports both.
void Compare(benchmark::State& state, const std::vector<std::string>& ours,
             const std::vector<std::string>& peer) {
  std::vector<double> wall, cpu, peerWall, peerCpu, ratio;
  double peak = 0, peerPeak = 0;
  for (auto _ : state) {
    const Cost a = Run(ours);
    const Cost b = Run(peer);
    if (!a.ok || !b.ok) {
      state.SkipWithError(((a.ok ? peer[0] : ours[0]) + " failed").c_str());
      return;
    }
    state.SetIterationTime(a.wall);
    wall.push_back(a.wall);
    cpu.push_back(a.cpu);
    peerWall.push_back(b.wall);
    peerCpu.push_back(b.cpu);
    ratio.push_back(a.wall / b.wall);
    peak = std::max(peak, a.peakMib);
    peerPeak = std::max(peerPeak, b.peakMib);
  }
  state.counters["wall_s"] = Median(wall);
  state.counters["wall_s_peer"] = Median(peerWall);
  state.counters["wall_s_ratio"] = Median(ratio);
  state.counters["cpu_s"] = Median(cpu);
  state.counters["cpu_s_peer"] = Median(peerCpu);
  state.counters["peak_mib"] = peak;
  state.counters["peak_mib_peer"] = peerPeak;
  // No process started from here shows a smaller peak than this one's own.
  struct rusage self {};
  getrusage(RUSAGE_SELF, &self);
  state.counters["peak_mib_floor"] = self.ru_maxrss / 1024.0;
}

void PngAgainstPeer(benchmark::State& state, fs::path source) {
  if (!Installed("ansilove")) {
    state.SkipWithError("ansilove is not installed (Debian's ansilove package): no peer");
    return;
  }
  const std::string name = source.filename().string();
  const fs::path ours = Scratch() / (name + ".png");
  const fs::path peer = Scratch() / (name + ".peer.png");
  std::vector<std::string> peerArgs = {"ansilove", "-q"};
  // A .bin is 160 columns to ansilove unless told; the kit's screens are 80.
  if (source.extension() == ".bin") peerArgs.insert(peerArgs.end(), {"-c", "80"});
  peerArgs.insert(peerArgs.end(), {"-o", peer.string(), source.string()});
  Compare(state, {Kit().string(), "render", source.string(), "--dots", "8", "-o", ours.string()},
          peerArgs);
  state.counters["wall_s_ratio_target"] = 0.5;
  state.counters["peak_mib_ratio_target"] = 1;
  state.counters["png_bytes"] = FileSize(ours);
  state.counters["png_bytes_peer"] = FileSize(peer);
  state.counters["png_bytes_ratio_target"] = 1;
}

void ListAgainstCat(benchmark::State& state) {
  const fs::path issue = FullIssue();
  Compare(state, {Kit().string(), "list", issue.string()},
          {"cat", (Scratch() / "directory").string()});
  state.counters["file_bytes"] = FileSize(issue);
  state.counters["wall_s_ratio_target"] = 2;
}

void TourGifAgainstWholeFrames(benchmark::State& state) {
  const fs::path issue = fs::path(MOVRA_BINARY_DIR) / "issue";
  const fs::path keys = fs::path(MOVRA_SOURCE_DIR) / "docs" / "images" / "tour.keys";
  const fs::path ours = Scratch() / "tour.gif";
  const fs::path whole = Scratch() / "whole.gif";
  const std::vector<std::string> record = {Kit().string(), "record", "--dir", issue.string(),
                                           keys.string(),  "--fps",  "20"};
  std::vector<std::string> a = record, b = record;
  a.insert(a.end(), {"-o", ours.string()});
  b.insert(b.end(), {"-o", whole.string(), "--full-frames"});
  Compare(state, a, b);
  state.counters["gif_bytes"] = FileSize(ours);
  state.counters["gif_bytes_peer"] = FileSize(whole);
  // The README's GIF was 1,372,814 bytes before rectangles and transparency; the aim is a
  // quarter of that.
  state.counters["gif_bytes_target"] = 1372814 / 4;
}

int Register() {
  std::vector<fs::path> sources;
  const fs::path art = fs::path(MOVRA_SHARED_DIR) / "art";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(art, ec)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ans" || ext == ".bin") sources.push_back(e.path());
  }
  std::sort(sources.begin(), sources.end());
  sources.push_back(ColourHeavyMegabyte());
  sources.push_back(PlainTextMegabyte());
  for (const fs::path& source : sources) {
    benchmark::RegisterBenchmark(("BM_PngAgainstPeer/" + source.filename().string()).c_str(),
                                 PngAgainstPeer, source)
        ->Iterations(kPairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_ListFullIssueAgainstCatOfItsDirectory", ListAgainstCat)
      ->Iterations(kPairs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_TourGifAgainstWholeFrames", TourGifAgainstWholeFrames)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return 0;
}

[[maybe_unused]] const int registered = Register();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  return 0;
}
