// movrakit preview on the starter issue in a tmux pane, as an issue-maker uses it: the reader
// walked to the NEWS page, then the page's source saved again and again with a new word; each
// time, the wall-clock time from the save until the pane shows the new word on the NEWS page
// (the wait for the sources to stay quiet, the pack, the reader's restart and its fast-forward
// through the keys so far, the first frame). The pane is read every few milliseconds, so the
// figure is at most that much late. The figure is the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/issue_builder.h"
#include "tests/terminal/pane.h"

namespace {

using namespace e2e;

const char* const kMovrakit = MOVRA_BINARY_DIR "/tools/movrakit";
constexpr double kSaveToPageTarget = 0.5;  // seconds
constexpr int kSaves = 15;

void BM_PreviewSaveToPage(benchmark::State& state) {
  if (!TmuxAvailable()) {
    state.SkipWithError("tmux is not installed");
    return;
  }
  testing_support::TempDir dir;
  int status = -1;
  Capture(std::string(kMovrakit) + " new " + Quote((dir.path() / "issue").string()), &status);
  if (status != 0) {
    state.SkipWithError("movrakit new failed");
    return;
  }
  const fs::path news = dir.path() / "issue" / "text" / "news.txt";
  auto save = [&](const std::string& word) {
    std::ofstream(news, std::ios::binary | std::ios::trunc)
        << "The word of the day is " << word << ".\n";
  };
  save("WORD0");
  Pane pane(80, 26, dir.path());
  KeyTimer keys(dir.path() / "status.txt");
  pane.Run("cd issue && MOVRA_TERMINAL_STATUS=../status.txt " + std::string(kMovrakit) +
           " preview issue.toml");
  bool ok = keys.Ready();
  if (ok) pane.Key("Enter");  // the intro to the main menu
  ok = ok && keys.Ready();
  if (ok) pane.Key("Enter");  // NEWS
  if (!ok || !pane.WaitForText("WORD0")) {
    state.SkipWithError("the preview never showed the NEWS page");
    return;
  }
  std::vector<double> seconds;
  int serial = 0;
  for (auto _ : state) {
    const std::string word = "WORD" + std::to_string(++serial);
    const auto start = std::chrono::steady_clock::now();
    save(word);
    bool shown = false;
    while (std::chrono::steady_clock::now() - start < 10s) {
      if (pane.Screen().find(word) != std::string::npos) {
        shown = true;
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!shown) {
      state.SkipWithError("a save never reached the pane");
      return;
    }
    state.SetIterationTime(s);
    seconds.push_back(s);
    // The reader settled on the page before the next save, as between an editor's saves.
    std::this_thread::sleep_for(300ms);
  }
  std::sort(seconds.begin(), seconds.end());
  state.counters["save_to_page_s"] = seconds[seconds.size() / 2];
  state.counters["save_to_page_s_target"] = kSaveToPageTarget;
  state.counters["slowest_s"] = seconds.back();
  pane.Key("C-c");
  pane.Key("C-c");
}
BENCHMARK(BM_PreviewSaveToPage)->Iterations(kSaves)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
