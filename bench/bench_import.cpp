// The importers' speed: a megabyte of real ANSI art (scene files from the shared art folder,
// repeated) through the ANSI importer, which must stay well under 100 ms, and the exporter
// writing the rows back out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/import/ansi.h"

namespace {

namespace fs = std::filesystem;

fs::path ArtDir() {
#ifdef MOVRA_SHARED_DIR
  return fs::path(MOVRA_SHARED_DIR) / "art";
#else
  // The shared folder stands beside the checkout, two levels above this file.
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "art";
#endif
}

// About 1 MB of art: the files without a screen clear, each without its SAUCE record and
// end-of-file mark, one after the other until the size is reached.
std::vector<uint8_t> MegabyteOfArt() {
  std::vector<std::vector<uint8_t>> pieces;
  for (const char* name : {"RA-ROUTE.ANS", "fil-girauds.ans", "cl-al02.ans", "n-silove.ans"}) {
    std::ifstream in(ArtDir() / name, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    const auto mark = std::find(bytes.begin(), bytes.end(), 0x1A);
    bytes.erase(mark, bytes.end());
    if (!bytes.empty()) pieces.push_back(std::move(bytes));
  }
  std::vector<uint8_t> art;
  while (!pieces.empty() && art.size() < (1u << 20)) {
    for (const auto& p : pieces) art.insert(art.end(), p.begin(), p.end());
  }
  return art;
}

void BM_ImportAnsiMegabyte(benchmark::State& state) {
  const std::vector<uint8_t> art = MegabyteOfArt();
  if (art.empty()) {
    state.SkipWithError("no shared art");
    return;
  }
  int rows = 0;
  for (auto _ : state) {
    const importer::Art result = importer::ImportAnsi(art);
    rows = result.RowCount();
    benchmark::DoNotOptimize(result.rows.data());
  }
  state.counters["rows"] = rows;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * art.size()));
}
BENCHMARK(BM_ImportAnsiMegabyte)->Unit(benchmark::kMillisecond);

void BM_ExportAnsiMegabyte(benchmark::State& state) {
  const importer::Art art = importer::ImportAnsi(MegabyteOfArt());
  if (art.rows.size() <= static_cast<size_t>(importer::kRowBytes)) {
    state.SkipWithError("no shared art");
    return;
  }
  for (auto _ : state) {
    const importer::Exported out = importer::ExportAnsi(art.rows);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * art.rows.size()));
}
BENCHMARK(BM_ExportAnsiMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
