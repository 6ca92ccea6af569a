// `movrakit render --dump`: a dumped machine state drawn as the display shows it. Each case
// changes one thing the display depends on (a cell past the 25th row, the start address, the
// palette map, the DAC, the cursor, the blink phase and mode) in a small dump made here, and
// looks at the pixels that thing decides; a real replay dump of the squeeze is drawn too, and
// every bad dump is refused with a message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/pc/devices.h"
#include "console/pc/hardware.h"
#include "tests/media/cli.h"
#include "tests/support/issue_builder.h"

namespace {

using media_test::Kit;
using media_test::ReadPng;
using nlohmann::json;
namespace fs = std::filesystem;

// Draws machine states through the real program and checks single pixels of the result. A test
// starts from the complete state BlankDump gives, edits its JSON, writes it to a temporary folder,
// has Kit run `render --dump` there and reads the picture back with ReadPng. The state and the
// picture pass only through files, so the tests judge the exit code, the messages and the PNG.
// Fields holding bytes are hex strings, so edits work on digit offsets, which depend on the layout
// Hex writes.
constexpr uint32_t kYellow = 0xFFFF55;
constexpr uint32_t kBlack = 0x000000;

// Two lower-case digits a byte, high half first, so byte i stands at digits 2i and 2i + 1. The
// edits below count on it: a text cell takes four digits and a DAC entry six.
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

// A dump of a blank screen (character 0 on black everywhere) in the default colours, the
// cursor off, in frame 0.
json BlankDump() {
  std::vector<uint8_t> buffer(pc::kTextBufferSize, 0);
  pc::Dac dac;
  dac.LoadDefault();
  json d;
  d["frame"] = 0;
  d["displayFrame"] = 0;
  d["buffer"] = Hex(buffer.data(), buffer.size());
  // The 25 rows of 80 two-byte cells from the start of the buffer. SetCell leaves this field
  // alone, so the cases that use it also check that the buffer is drawn when a dump has both.
  d["cells"] = Hex(buffer.data(), 4000);
  // 256 entries of three bytes: red, green and blue.
  d["dac"] = Hex(dac.Data(), 768);
  d["paletteMap"] = Hex(pc::kDefaultPaletteMap.data(), 16);
  d["charHeight"] = 16;
  d["startAddress"] = 0;
  d["cursor"] = {{"col", 1}, {"row", 1}};
  // Bit 5 of the start value is the CRTC's cursor-off bit; a case that wants a cursor replaces the
  // whole object as well as setting cursorVisible.
  d["crtcCursor"] = {{"location", 0}, {"start", 0x20}, {"end", 0}};
  d["cursorVisible"] = false;
  d["blinkEnabled"] = true;
  d["videoMode"] = 3;
  return d;
}

// Puts character `ch` in attribute `attr` into cell `cell` of the dump's buffer.
void SetCell(json& d, int cell, uint8_t ch, uint8_t attr) {
  std::string hex = d["buffer"];
  const uint8_t bytes[2] = {ch, attr};
  // Cells count from 0 through the whole buffer, not just the screen: cell 40 * 80 = 3200 starts
  // at digit 12800. Four digits replace four, so the buffer keeps its length.
  hex.replace(static_cast<size_t>(cell) * 4, 4, Hex(bytes, 2));
  d["buffer"] = hex;
}

// A pixel of the finished picture, counted from 0 at the top left, and its colour as 0xRRGGBB.
struct Probe {
  int x, y;
  uint32_t want;
};

// The change is a plain function pointer, so its lambda can capture nothing; it gets a fresh blank
// dump, and no case sees another's edits.
struct Case {
  std::string what;
  void (*change)(json&);
  std::vector<Probe> probes;
};

TEST(RenderDump, EachPartOfTheStateShowsWhereTheDisplayShowsIt) {
  MEDIA_NEED_FONT();
  testing_support::TempDir dir;
  constexpr uint8_t kBlock = media_test::kFullBlock;
  const std::vector<Case> cases = {
      {"a cell in row 41 is shown at character height 4",
       [](json& d) {
         SetCell(d, 40 * 80, kBlock, 0x0E);
         d["charHeight"] = 4;
       },
       {{3, 40 * 4 + 1, kYellow}, {12, 40 * 4 + 1, kBlack}}},
      {"and not at 16, where line 161 is row 11",
       [](json& d) { SetCell(d, 40 * 80, kBlock, 0x0E); },
       {{3, 40 * 4 + 1, kBlack}}},
      {"the start address puts row 31 at the top",
       [](json& d) {
         SetCell(d, 30 * 80 + 2, kBlock, 0x0E);
         // The address counts cells, not bytes: from 2400 on, cell 2402 becomes column 3 of the
         // top row, pixels 18 to 26.
         d["startAddress"] = 30 * 80;
       },
       {{2 * 9 + 3, 5, kYellow}, {3, 5, kBlack}}},
      {"the palette map sends yellow to DAC entry 1",
       [](json& d) {
         SetCell(d, 0, kBlock, 0x0E);
         // Foreground 14 now looks up DAC entry 1, blue by default, where the next case relies on
         // the default map sending it to entry 62.
         const uint8_t map[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 1, 63};
         d["paletteMap"] = Hex(map, 16);
       },
       {{3, 5, 0x0000AA}}},
      {"the DAC's entry 62 is drawn as it stands",
       [](json& d) {
         SetCell(d, 0, kBlock, 0x0E);
         std::string dac = d["dac"];
         // Entry 62 starts at digit 372. DAC components have six bits, so 3f is full red and must
         // come out as FF.
         dac.replace(62 * 6, 6, "3f0000");
         d["dac"] = dac;
       },
       {{3, 5, 0xFF0000}}},
      {"the CRTC's cursor on lines 14-15 of cell (6, 3), in its visible phase",
       [](json& d) {
         SetCell(d, 2 * 80 + 5, ' ', 0x0E);
         d["crtcCursor"] = {{"location", 2 * 80 + 5}, {"start", 14}, {"end", 15}};
         d["cursorVisible"] = true;
       },
       {{5 * 9 + 4, 2 * 16 + 14, kYellow}, {5 * 9 + 4, 2 * 16 + 13, kBlack}}},
      {"the cursor in its hidden phase",
       [](json& d) {
         SetCell(d, 2 * 80 + 5, ' ', 0x0E);
         d["crtcCursor"] = {{"location", 2 * 80 + 5}, {"start", 14}, {"end", 15}};
         d["cursorVisible"] = true;
         // Only displayFrame moves, from 0 to 8, and that alone hides the cursor of the case
         // before.
         d["displayFrame"] = 8;
       },
       {{5 * 9 + 4, 2 * 16 + 14, kBlack}}},
      {"a blinking block in its visible phase",
       [](json& d) { SetCell(d, 0, kBlock, 0x8E); },
       {{3, 5, kYellow}}},
      {"a blinking block in its hidden phase, which displayFrame decides",
       [](json& d) {
         SetCell(d, 0, kBlock, 0x8E);
         // Characters blink in phases of 16 frames: 15 is the last visible frame and 16 the first
         // hidden one, so a picture that followed `frame` would still show the block.
         d["frame"] = 15;
         d["displayFrame"] = 16;
       },
       {{3, 5, kBlack}}},
      {"with blinking off, bit 7 brightens the background",
       [](json& d) {
         // The high half is 12, light red, when all four bits count as background; with blinking
         // on, bit 7 would not count and the colour would be 4, the darker red.
         SetCell(d, 0, ' ', 0xC0);
         d["blinkEnabled"] = false;
       },
       {{3, 5, 0xFF5555}}},
      {"a dump without the display fields: its 25 rows, the BIOS cursor in the mode's shape",
       [](json& d) {
         std::string cells = d["cells"];
         // The first cell of row 25, cell 1920, at digit 7680. With the buffer erased below,
         // `cells` is the only source of text.
         cells.replace(24 * 160 * 2, 4, "db0e");
         cells.replace((2 * 80 + 5) * 4, 4, "200e");
         d["cells"] = cells;
         for (const char* field : {"buffer", "displayFrame", "paletteMap", "startAddress",
                                   "crtcCursor", "blinkEnabled"})
           d.erase(field);
         d["cursor"] = {{"col", 6}, {"row", 3}};
         d["cursorVisible"] = true;
       },
       {{3, 24 * 16 + 5, kYellow}, {5 * 9 + 4, 2 * 16 + 6, kYellow}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json d = BlankDump();
    c.change(d);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // program starts.
    std::ofstream(dir.path() / "state.json") << d.dump();
    const media_test::Outcome o =
        Kit(dir.path(), {"render", "--dump", "state.json", "-o", "state.png"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const media_test::Png png = ReadPng(dir.path() / "state.png");
    ASSERT_TRUE(png.ok);
    // Png::At does not check its coordinates, so the size must be settled before the probes are
    // read.
    ASSERT_EQ(png.width, 720);
    ASSERT_EQ(png.height, 400);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(png.At(p.x, p.y), p.want) << "pixel (" << p.x << ", " << p.y << ")";
    }
  }
}

TEST(RenderDump, AspectAndCellWidthAsTheWindowDrawsThem) {
  MEDIA_NEED_FONT();
  testing_support::TempDir dir;
  json d = BlankDump();
  // The last of the screen's 2000 cells, so its block reaches the bottom right corner whatever
  // size the picture gets.
  SetCell(d, 24 * 80 + 79, media_test::kFullBlock, 0x0E);
  std::ofstream(dir.path() / "state.json") << d.dump();
  struct Size {
    std::vector<std::string> options;
    int width, height;
  };
  // With the aspect corrected, 400 lines become 540, three quarters of 720; with 8 dots a cell, 80
  // columns make 640 pixels.
  for (const Size& s : std::vector<Size>{{{"--aspect"}, 720, 540}, {{"--dots", "8"}, 640, 400}}) {
    std::vector<std::string> args = {"render", "--dump", "state.json", "-o", "state.png"};
    args.insert(args.end(), s.options.begin(), s.options.end());
    ASSERT_EQ(Kit(dir.path(), args).exitCode, 0);
    const media_test::Png png = ReadPng(dir.path() / "state.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, s.width);
    EXPECT_EQ(png.height, s.height);
    EXPECT_EQ(png.At(s.width - 2, s.height - 2), kYellow) << "the bottom right cell";
  }
}

// The whole way a dump takes: replay dumps the squeeze at character height 4 and render draws
// it with the blank rows the squeeze wrote below the screen's 25.
TEST(RenderDump, TheSqueezeThatReplayDumped) {
  MEDIA_NEED_FONT();
  testing_support::TempDir dir;
  testing_support::WriteIssue(dir.path(),
                              {{"NEWS", "vok", 0, testing_support::NumberedBody(40)},
                               {"An article", "qx", 1, testing_support::NumberedBody(30, 0x0E)}});
  std::string script =
      "wait-input\ntap Enter\nwait-input\ntap Down\nwait-input\ntap Enter\nwait-input\n"
      "tap Enter\nwait-input\ntap Esc\n";
  // One dump a frame for 16 frames, because the script does not know in which frame the character
  // height reaches 4; the loop below takes the first dump that has it.
  for (int i = 0; i < 16; ++i) script += "frames 1\ndump s" + std::to_string(i) + "\n";
  std::ofstream(dir.path() / "squeeze.keys") << script;
  ASSERT_EQ(Kit(dir.path(), {"replay", "--out", "out", "squeeze.keys"}).exitCode, 124);
  std::string found;
  for (int i = 0; i < 16 && found.empty(); ++i) {
    const fs::path p = dir.path() / "out" / ("s" + std::to_string(i) + ".json");
    if (json::parse(media_test::Slurp(p))["charHeight"] == 4) found = p.string();
  }
  ASSERT_FALSE(found.empty()) << "no dump at character height 4";
  ASSERT_EQ(Kit(dir.path(), {"render", "--dump", found, "-o", "squeeze.png"}).exitCode, 0);
  const media_test::Png png = ReadPng(dir.path() / "squeeze.png");
  ASSERT_TRUE(png.ok);
  // Row 10 of the article page starts with "line 1" in yellow: at height 4 its top lines are
  // at scan lines 36-39, where the letter l's stem shows; scan lines 100-399 are rows 26-100,
  // spaces in light grey on black.
  bool yellowInRow10 = false;
  for (int x = 0; x < 9; ++x) yellowInRow10 = yellowInRow10 || png.At(x, 9 * 4 + 2) == kYellow;
  EXPECT_TRUE(yellowInRow10);
  // A step of 7 shares no factor with the height of 4, so the samples fall on each of the four
  // scan lines of a row in turn.
  for (int y = 100; y < 400; y += 7) EXPECT_EQ(png.At(100, y), kBlack) << "line " << y;
}

// There is no font check here: these refusals are expected whether or not the console font is
// installed.
TEST(RenderDump, RefusesBadDumpsAndMixedSources) {
  testing_support::TempDir dir;
  // A dump that can be drawn, so the cases with a wrong command line can fail only because of
  // their arguments.
  std::ofstream(dir.path() / "good.json") << BlankDump().dump();
  struct Bad {
    std::string what;
    std::string text;  // the dump's text, or empty to use good.json
    std::vector<std::string> args;
    std::string mentions;
    int exit = 1;  // a dump that cannot be drawn; 2 for a wrong command line
  };
  json shortDac = BlankDump();
  shortDac["dac"] = "00";
  json badHex = BlankDump();
  std::string hex = badHex["buffer"];
  // One digit is swapped and the length stays right, so only a check of the digits themselves can
  // refuse it.
  hex[100] = 'g';
  badHex["buffer"] = hex;
  json flat = BlankDump();
  flat["charHeight"] = 0;
  json noCells = BlankDump();
  // Both must go, since a dump without `buffer` is still drawn from `cells`.
  noCells.erase("buffer");
  noCells.erase("cells");
  const std::vector<Bad> cases = {
      {"not JSON", "{\"frame\":", {}, "not JSON"},
      {"a list", "[1, 2]", {}, "one JSON object"},
      {"a short DAC", shortDac.dump(), {}, "'dac'"},
      {"a buffer with a stray letter", badHex.dump(), {}, "hex digit"},
      {"character height 0", flat.dump(), {}, "'charHeight'"},
      {"no text at all", noCells.dump(), {}, "'cells'"},
      {"a missing file", "", {"--dump", "none.json", "-o", "x.png"}, "none.json"},
      {"an image too",
       "",
       {"--dump", "good.json", "--image", "IntroImage", "-o", "x.png"},
       "alone",
       2},
      {"a file too", "", {"--dump", "good.json", "ARTICLES.DAT", "-o", "x.png"}, "alone", 2},
      {"--ice", "", {"--dump", "good.json", "--ice", "-o", "x.png"}, "--ice", 2},
      {"no output", "", {"--dump", "good.json"}, "-o FILE.png", 2},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"render"};
    if (c.text.empty()) {
      args.insert(args.end(), c.args.begin(), c.args.end());
    } else {
      std::ofstream(dir.path() / "bad.json") << c.text;
      args.insert(args.end(), {"--dump", "bad.json", "-o", "x.png"});
    }
    const media_test::Outcome o = Kit(dir.path(), args);
    EXPECT_EQ(o.exitCode, c.exit);
    EXPECT_NE(o.err.find(c.mentions), std::string::npos) << o.err;
    // The folder is shared by the cases, and none of them may create x.png, so the check holds
    // after each one.
    EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
  }
}

}  // namespace
