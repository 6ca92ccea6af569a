// Whole commands timed against their peers, as a user runs them: `movrakit render` against
// Debian's ansilove on every file of the shared art of every format both read and on
// generated ones (a colour-heavy and a plain-text megabyte of .ans, art 600 and 3,000 rows
// tall, block-only art, a .bin with a BinaryText SAUCE record, art 132 columns wide, a
// compressed XBin with its own font and palette, tall art saved in UTF-8, a plain-text .nfo),
// all with 8-dot cells, where the PNG must be no larger than the peer's on every file; `movrakit
// list` of a full 16.7 MB ARTICLES.DAT against `cat` of its 21 KB directory; the README's tour
// recorded as a GIF against the same recording written a whole frame at a time; and the tour as a
// WebP, at the README's rate and with every frame, against the GIF of the same frames. Each
// iteration runs the two commands one after the other, so a drift in the machine's speed hits both;
// the figures are medians over the iterations, the ratio the median of the paired ratios. Where a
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/font.h"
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

// Cells of art, row by row: runs of 1 to 12 cells that either carry on what the row above has
// there (art is drawn in shapes taller than a row) or bring one character in one colour pair,
// the characters drawn from `characters`. Each cell is a (character, attribute) pair.
std::vector<std::pair<char, uint8_t>> ArtCells(int rows, const std::string& characters, Random& r) {
  std::vector<std::pair<char, uint8_t>> out;
  const size_t cells = static_cast<size_t>(rows) * 80;
  while (out.size() < cells) {
    const size_t column = out.size() % 80;
    const auto run = static_cast<size_t>(1 + r.Next(12));
    const size_t end = std::min(out.size() - column + 80, out.size() + run);
    if (out.size() >= 80 && r.Next(2) == 0) {
      while (out.size() < end) out.push_back(out[out.size() - 80]);
      continue;
    }
    const char c = characters[r.Next(static_cast<uint32_t>(characters.size()))];
    const auto attr = static_cast<uint8_t>(r.Next(16) | r.Next(8) << 4);
    while (out.size() < end) out.emplace_back(c, attr);
  }
  return out;
}

// The cells after a reset, with an SGR sequence at each change of colours.
std::string SgrCells(const std::vector<std::pair<char, uint8_t>>& cells) {
  static const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // VGA order to SGR order
  std::string out = "\x1b[0m";
  int last = -1;
  for (const auto& [c, attr] : cells) {
    if (attr != last) {
      out += "\x1b[0;" + std::string(attr & 8 ? "1;" : "") +
             std::to_string(30 + kAnsiColour[attr & 7]) + ";" +
             std::to_string(40 + kAnsiColour[attr >> 4 & 7]) + "m";
      last = attr;
    }
    out += c;
  }
  return out;
}

// The cells as ANSI, rows wrapping at column 80; the last cell is left out, so that no
// renderer starts a row after it.
std::string AsAnsi(std::vector<std::pair<char, uint8_t>> cells) {
  cells.pop_back();
  return SgrCells(cells) + "\x1b[0m";
}

const std::string kArtCharacters = "\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xFE\xC4\xCD\xB3 .:oO#";
const std::string kBlockCharacters = "\xDB\xDC\xDF\xDD\xDE ";

// A tall piece of art, `rows` rows of 80 columns.
fs::path TallArt(int rows) {
  const fs::path path = Scratch() / ("tall-" + std::to_string(rows) + ".ans");
  if (fs::exists(path)) return path;
  Random r;
  std::ofstream(path, std::ios::binary) << AsAnsi(ArtCells(rows, kArtCharacters, r));
  return path;
}

// Art of whole and half blocks only, whose glyphs are the same in every VGA font, so that both
// renderers draw the same pixels and the PNGs differ only in how they are coded.
fs::path BlockArt() {
  const fs::path path = Scratch() / "blocks.ans";
  if (fs::exists(path)) return path;
  Random r;
  std::ofstream(path, std::ios::binary) << AsAnsi(ArtCells(200, kBlockCharacters, r));
  return path;
}

// A raw screen file of 50 rows with the SAUCE record a scene editor writes: BinaryText, 80
// columns (the file type is half the width), after the end-of-file mark.
fs::path SauceBin() {
  const fs::path path = Scratch() / "sauce.bin";
  if (fs::exists(path)) return path;
  Random r;
  std::string out;
  for (const auto& [c, attr] : ArtCells(50, kArtCharacters, r)) {
    out += c;
    out += static_cast<char>(attr);
  }
  const auto size = static_cast<uint32_t>(out.size());
  std::string sauce = "SAUCE00";
  const auto field = [&](const std::string& text, size_t width) {
    sauce += text.substr(0, width) + std::string(width - std::min(width, text.size()), ' ');
  };
  field("bench", 35);
  field("movra", 20);
  field("", 20);
  sauce += "20260101";
  for (int i = 0; i < 4; ++i) sauce += static_cast<char>(size >> (8 * i));
  sauce += '\x05';                 // data type: BinaryText
  sauce += '\x28';                 // file type: 40, half of 80 columns
  sauce += std::string(8, '\0');   // TInfo1-4
  sauce += '\0';                   // no comment lines
  sauce += '\0';                   // flags
  sauce += std::string(22, '\0');  // TInfoS
  std::ofstream(path, std::ios::binary) << out << '\x1a' << sauce;
  return path;
}

// Art 132 columns wide, as its SAUCE record says, 150 rows, drawn in shapes as ArtCells
// draws them.
fs::path WideAnsi() {
  const fs::path path = Scratch() / "wide.ans";
  if (fs::exists(path)) return path;
  constexpr size_t kWidth = 132;
  Random r;
  std::vector<std::pair<char, uint8_t>> cells;
  while (cells.size() < kWidth * 150) {
    const size_t column = cells.size() % kWidth;
    const auto run = static_cast<size_t>(1 + r.Next(12));
    const size_t end = std::min(cells.size() - column + kWidth, cells.size() + run);
    if (cells.size() >= kWidth && r.Next(2) == 0) {
      while (cells.size() < end) cells.push_back(cells[cells.size() - kWidth]);
      continue;
    }
    const char c = kArtCharacters[r.Next(static_cast<uint32_t>(kArtCharacters.size()))];
    const auto attr = static_cast<uint8_t>(r.Next(16) | r.Next(8) << 4);
    while (cells.size() < end) cells.emplace_back(c, attr);
  }
  const std::string out = SgrCells(cells);
  std::string sauce = "SAUCE00" + std::string(83, ' ');
  sauce += std::string(4, '\0');
  sauce += '\x01';  // character art
  sauce += '\x01';  // ANSI
  sauce += '\x84';  // TInfo1: 132 columns
  sauce += '\0';
  sauce += '\x96';  // TInfo2: 150 rows
  sauce += std::string(5, '\0');
  sauce += '\0';  // no comments
  sauce += '\0';  // flags
  sauce += std::string(22, '\0');
  std::ofstream(path, std::ios::binary) << out << '\x1a' << sauce;
  return path;
}

// A compressed XBin of 600 rows with its own palette and 8x16 font (the VGA's glyphs drawn
// the other way round, a font as an editor's user would make one from the VGA's), as the
// editors that write XBin save it.
fs::path TallXBin() {
  const fs::path path = Scratch() / "tall.xb";
  if (fs::exists(path)) return path;
  Random r;
  const auto cells = ArtCells(600, kArtCharacters, r);
  std::string out = "XBIN\x1a";
  out += '\x50';
  out += '\0';
  out += static_cast<char>(600 & 0xFF);
  out += static_cast<char>(600 >> 8);
  out += '\x10';
  out += '\x07';  // palette, font, compressed
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 3; ++k) out += static_cast<char>((c * (k + 3) * 5) % 64);
  }
  std::string error;
  const std::optional<render::Font> vga = render::LoadFont(render::kDefaultFontPath, error);
  for (int g = 0; g < 256 * 16; ++g) {
    const uint8_t line = vga ? vga->glyphs[static_cast<size_t>(g)] : static_cast<uint8_t>(g);
    uint8_t mirrored = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (line & (1 << bit)) mirrored |= static_cast<uint8_t>(0x80 >> bit);
    }
    out += static_cast<char>(mirrored);
  }
  // Runs of one cell where cells repeat, raw runs elsewhere, never across a row.
  for (size_t row = 0; row < 600; ++row) {
    size_t i = row * 80;
    const size_t end = i + 80;
    while (i < end) {
      size_t j = i + 1;
      while (j < end && j - i < 64 && cells[j] == cells[i]) ++j;
      if (j - i > 1) {
        out += static_cast<char>(0xC0 | (j - i - 1));
        out += cells[i].first;
        out += static_cast<char>(cells[i].second);
      } else {
        j = i + 1;
        while (j < end && j - i < 64 && !(j + 1 < end && cells[j + 1] == cells[j])) ++j;
        out += static_cast<char>(j - i - 1);
        for (size_t k = i; k < j; ++k) {
          out += cells[k].first;
          out += static_cast<char>(cells[k].second);
        }
      }
      i = j;
    }
  }
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// Tall art saved in UTF-8, as editors of today save ANSI.
fs::path Utf8Ansi() {
  const fs::path path = Scratch() / "utf8.ans";
  if (fs::exists(path)) return path;
  std::ifstream in(TallArt(600), std::ios::binary);
  const std::string cp437{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The characters of the art in UTF-8; ASCII stays as it is.
  static const std::pair<char, const char*> kUtf8[] = {
      {'\xB0', "\u2591"}, {'\xB1', "\u2592"}, {'\xB2', "\u2593"}, {'\xDB', "\u2588"},
      {'\xDC', "\u2584"}, {'\xDF', "\u2580"}, {'\xDD', "\u258C"}, {'\xDE', "\u2590"},
      {'\xFE', "\u25A0"}, {'\xC4', "\u2500"}, {'\xCD', "\u2550"}, {'\xB3', "\u2502"}};
  std::string out;
  for (const char c : cp437) {
    const auto* found = std::find_if(std::begin(kUtf8), std::end(kUtf8),
                                     [&](const auto& p) { return p.first == c; });
    if (found != std::end(kUtf8)) {
      out += found->second;
    } else {
      out += c;
    }
  }
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// A release note as groups write them: plain code page 437 text, a box of line characters
// around lines of prose, 400 lines.
fs::path PlainNfo() {
  const fs::path path = Scratch() / "release.nfo";
  if (fs::exists(path)) return path;
  Random r;
  std::string out = "\xC9" + std::string(76, '\xCD') + "\xBB\r\n";
  static const char* kWords[] = {"release", "notes", "group", "greets", "to",   "all", "the",
                                 "crew",    "of",    "our",   "board",  "call", "now"};
  for (int line = 0; line < 400; ++line) {
    std::string text;
    while (text.size() < 60) text += std::string(kWords[r.Next(13)]) + " ";
    text.resize(74, ' ');
    out += "\xBA " + text + " \xBA\r\n";
  }
  out += "\xC8" + std::string(76, '\xCD') + "\xBC\r\n";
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
  // Plain text is ANSI to the peer, and the peer takes wide ANSI art only when told its width.
  if (source.extension() == ".nfo") peerArgs.insert(peerArgs.end(), {"-t", "ans"});
  if (name == "wide.ans") peerArgs.insert(peerArgs.end(), {"-c", "132"});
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
  // The aim for the README's tour, a quarter of the 1,372,814 bytes its GIF was before
  // rectangles and transparency, is now the WebP's (below), which is what the README shows.
}

// The README's tour as a WebP at `fps` frames a second against the GIF of the same frames.
void TourWebpAgainstGif(benchmark::State& state, int fps, double targetBytes) {
  const fs::path issue = fs::path(MOVRA_BINARY_DIR) / "issue";
  const fs::path keys = fs::path(MOVRA_SOURCE_DIR) / "docs" / "images" / "tour.keys";
  const std::string rate = std::to_string(fps);
  const fs::path webp = Scratch() / ("tour-" + rate + ".webp");
  const fs::path gif = Scratch() / ("tour-" + rate + ".gif");
  const std::vector<std::string> record = {Kit().string(), "record", "--dir", issue.string(),
                                           keys.string(),  "--fps",  rate};
  std::vector<std::string> a = record, b = record;
  a.insert(a.end(), {"-o", webp.string()});
  b.insert(b.end(), {"-o", gif.string()});
  Compare(state, a, b);
  state.counters["webp_bytes"] = FileSize(webp);
  state.counters["webp_bytes_peer"] = FileSize(gif);
  state.counters["webp_bytes_target"] = targetBytes;
}

int Register() {
  std::vector<fs::path> sources;
  const fs::path art = fs::path(MOVRA_SHARED_DIR) / "art";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(art, ec)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ans" || ext == ".bin" || ext == ".xb" || ext == ".adf" || ext == ".idf" ||
        ext == ".pcb" || ext == ".tnd") {
      sources.push_back(e.path());
    }
  }
  std::sort(sources.begin(), sources.end());
  sources.push_back(ColourHeavyMegabyte());
  sources.push_back(PlainTextMegabyte());
  sources.push_back(TallArt(600));
  sources.push_back(TallArt(3000));
  sources.push_back(BlockArt());
  sources.push_back(SauceBin());
  sources.push_back(WideAnsi());
  sources.push_back(TallXBin());
  sources.push_back(Utf8Ansi());
  sources.push_back(PlainNfo());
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
  // The README's tour at --fps 20, as the README records it (343,203 bytes is a quarter of
  // the GIF before rectangles and transparency), and every distinct frame of the 70 Hz display.
  benchmark::RegisterBenchmark("BM_TourWebpAgainstGif/fps20", TourWebpAgainstGif, 20, 343203.0)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_TourWebpAgainstGif/every_frame", TourWebpAgainstGif, 70, 1e6)
      ->Iterations(1)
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
  if (std::getenv("MOVRA_BENCH_KEEP") == nullptr) fs::remove_all(Scratch(), ec);
  return 0;
}
