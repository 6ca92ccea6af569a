// The kit's speed on an issue of the sample's size (the NEWS page, six articles, four
// reviews, ten pictures and ten logos): packing it from its sources and checking the packed
// file must each take well under a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/import/ansi.h"
#include "tools/kit/check.h"
#include "tools/kit/pack.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A paragraph of prose with colour codes, long enough to be wrapped over several rows.
std::string Prose(int paragraphs) {
  std::string text = "|14A heading in colour\n\n";
  for (int p = 0; p < paragraphs; ++p) {
    text +=
        "|07Text mode gives every cell a character and a colour, and the art of the scene "
        "lives in that grid: |15shades|07, blocks and lines drawn one cell at a time, "
        "then packed into the issue with the kit and read on an old screen.\n\n";
  }
  return text;
}

// A full screen of shaded blocks as ANSI art, through the kit's own exporter.
std::string ShadedScreen(int seed) {
  std::vector<uint8_t> rows;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      rows.push_back(static_cast<uint8_t>(0xB0 + (r + c + seed) % 3));
      rows.push_back(static_cast<uint8_t>(1 + (r * 3 + c / 8 + seed) % 15));
    }
  }
  const importer::Exported ans = importer::ExportAnsi(rows);
  return std::string(ans.bytes.begin(), ans.bytes.end());
}

// The sources and the manifest of a sample-sized issue, in a fresh folder.
class SampleIssue {
 public:
  SampleIssue()
      : dir_(fs::temp_directory_path() / ("movra-bench-kit-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    std::string manifest = "[issue]\nwrap = true\n";
    const auto add = [&](const std::string& title, const char* kind, const std::string& source) {
      manifest += "[[entry]]\ntitle = \"" + title + "\"\nauthor = \"vok & qx\"\nkind = \"" + kind +
                  "\"\nsource = \"" + source + "\"\n";
    };
    Write(dir_ / "news.txt", Prose(12));
    add("NEWS", "news", "news.txt");
    for (int i = 0; i < 6; ++i) {
      Write(dir_ / ("article" + std::to_string(i) + ".txt"), Prose(30));
      add("article " + std::to_string(i), "article", "article" + std::to_string(i) + ".txt");
    }
    for (int i = 0; i < 4; ++i) {
      Write(dir_ / ("review" + std::to_string(i) + ".ans"), ShadedScreen(i) + ShadedScreen(i + 1));
      add("review " + std::to_string(i), "review", "review" + std::to_string(i) + ".ans");
    }
    for (int k = 1; k <= 10; ++k) {
      Write(dir_ / ("pic" + std::to_string(k) + ".ans"), ShadedScreen(k));
      add("#" + std::to_string(k), "picture", "pic" + std::to_string(k) + ".ans");
      Write(dir_ / ("logo" + std::to_string(k) + ".ans"), ShadedScreen(k + 20));
      add("#" + std::to_string(k) + " LOGO", "logo", "logo" + std::to_string(k) + ".ans");
    }
    Write(dir_ / "issue.toml", manifest);
  }
  ~SampleIssue() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Manifest() const { return dir_ / "issue.toml"; }

 private:
  fs::path dir_;
};

void BM_PackSampleIssue(benchmark::State& state) {
  const SampleIssue issue;
  size_t bytes = 0;
  for (auto _ : state) {
    const kit::PackResult result = kit::PackManifest(issue.Manifest());
    if (!result.Ok()) {
      state.SkipWithError(result.messages[0].text.c_str());
      return;
    }
    bytes = result.bytes.size();
    benchmark::DoNotOptimize(result.bytes.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PackSampleIssue)->Unit(benchmark::kMillisecond);

void BM_CheckSampleIssue(benchmark::State& state) {
  const SampleIssue issue;
  const kit::PackResult packed = kit::PackManifest(issue.Manifest());
  if (!packed.Ok()) {
    state.SkipWithError(packed.messages[0].text.c_str());
    return;
  }
  for (auto _ : state) {
    const std::vector<kit::Message> findings = kit::CheckIssue(packed.bytes);
    benchmark::DoNotOptimize(findings.data());
  }
}
BENCHMARK(BM_CheckSampleIssue)->Unit(benchmark::kMicrosecond);

}  // namespace
