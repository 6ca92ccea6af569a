// The frame renderer: cell geometry, glyph dots, the ninth dot, colours through the palette
// map and the DAC, blink and bright backgrounds, the squeeze of the character height, the
// cursor, the 4:3 stretch and tall pictures.
#include "render/render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "render/font.h"
#include "tests/render/helpers.h"

namespace {

using render::Image;
using render::RenderOptions;
using render_test::DotsAt;
using render_test::PatternFont;
using render_test::Rgb;
using render_test::Screen;

// The sixteen text colours of the default palette, widened from the DAC's 6 bits.
constexpr uint32_t kEga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A font whose glyph c shows the byte c on every line, so the pixels tell which cell was read.
render::Font ByteFont() {
  return PatternFont([](int c, int) { return c; });
}

// 80 cells of 9 or 8 dots give 720 or 640, and 25 rows of 16 lines give 400. With the DOS aspect
// the height becomes three quarters of the width: 540 or 480.
TEST(RenderGeometry, FrameSizeFollowsTheOptions) {
  struct Case {
    bool nineDots, aspect;
    int width, height;
  } cases[] = {{true, false, 720, 400},
               {false, false, 640, 400},
               {true, true, 720, 540},
               {false, true, 640, 480}};
  for (const Case& c : cases) {
    RenderOptions o;
    o.nineDots = c.nineDots;
    o.dosAspect = c.aspect;
    EXPECT_EQ(render::FrameWidth(o), c.width) << c.nineDots << c.aspect;
    EXPECT_EQ(render::FrameHeight(o), c.height) << c.nineDots << c.aspect;
  }
}

TEST(RenderGeometry, RefusesABufferTooSmallOrAnIncompleteView) {
  Screen s;
  const render::Font font = ByteFont();
  RenderOptions o;
  // One line too few, then one column too few, so that each dimension is checked by itself.
  Image small = render::BlankImage(720, 399);
  EXPECT_FALSE(render::RenderFrame(s.View(), o, font, small.View()));
  small = render::BlankImage(719, 400);
  EXPECT_FALSE(render::RenderFrame(s.View(), o, font, small.View()));
  // The view and the size are checked before drawing starts. BlankImage begins with zeros, so a
  // byte that is not zero was drawn.
  for (uint8_t p : small.pixels) ASSERT_EQ(p, 0) << "a refused frame wrote pixels";
  pc::FrameView noDac = s.View();
  noDac.dac = nullptr;
  Image full = render::BlankImage(720, 400);
  EXPECT_FALSE(render::RenderFrame(noDac, o, font, full.View()));
  // The same buffer with a complete view is accepted, so the refusal just above was due to the
  // missing DAC.
  EXPECT_TRUE(render::RenderFrame(s.View(), o, font, full.View()));
}

TEST(RenderGeometry, DrawsIntoABufferWithAStride) {
  Screen s;
  // The bottom right cell has something to show, so a wrong stride or a lost last column changes
  // the comparison.
  s.Put(79, 24, 0xFF, 0x1E);
  const render::Font font = ByteFont();
  RenderOptions o;
  const Image plain = render_test::Render(s.View(), o, font);
  // The stride is in bytes: 3200 for a line, of which the frame uses 2880.
  const int stride = 800 * 4;
  // The filler makes writes into the unused end of a line visible.
  std::vector<uint8_t> wide(static_cast<size_t>(stride) * 400, 0x5A);
  ASSERT_TRUE(render::RenderFrame(s.View(), o, font, render::Rgba{wide.data(), 800, 400, stride}));
  for (int y = 0; y < 400; ++y) {
    ASSERT_EQ(0, std::memcmp(&wide[static_cast<size_t>(y) * stride],
                             &plain.pixels[static_cast<size_t>(y) * 720 * 4], 720 * 4))
        << "line " << y;
    ASSERT_EQ(wide[static_cast<size_t>(y) * stride + 720 * 4], 0x5A) << "wrote past the frame";
  }
}

TEST(RenderColours, AttributeColoursGoThroughThePaletteMapAndTheDac) {
  // Cell i of row 0 has foreground i on background 7 - i % 8; its glyph is the left half.
  Screen s;
  // Cell 9, for example, gets attribute 0x69: foreground 9 on background 6. The two are never
  // equal, so the halves of a cell can be told apart.
  for (int i = 0; i < 16; ++i) s.Put(i, 0, 0x0F, static_cast<uint8_t>((7 - i % 8) << 4 | i));
  const render::Font font = PatternFont([](int, int) { return 0xF0; });
  const Image image = render_test::Render(s.View(), RenderOptions{}, font);
  for (int i = 0; i < 16; ++i) {
    // The picture is nine dots a cell. Offset 0 lies in the set half of 0xF0 and offset 7 in the
    // clear half.
    EXPECT_EQ(Rgb(image, i * 9, 3), kEga[i]) << "foreground " << i;
    EXPECT_EQ(Rgb(image, i * 9 + 7, 3), kEga[7 - i % 8]) << "background of cell " << i;
  }
  // Alpha is the fourth byte of each pixel and must be opaque throughout.
  for (size_t a = 3; a < image.pixels.size(); a += 4) ASSERT_EQ(image.pixels[a], 0xFF);
}

TEST(RenderColours, ChangingTheDacOrThePaletteMapChangesThePixels) {
  Screen s;
  s.Put(0, 0, 0xDB, 0x06);
  const render::Font font = PatternFont([](int, int) { return 0xFF; });
  EXPECT_EQ(Rgb(render_test::Render(s.View(), {}, font), 0, 0), 0xAA5500) << "colour 6 is brown";
  // Entry 20 is what colour 6 shows; entry 6 is not.
  const uint8_t magenta[3] = {63, 0, 63};
  // A DAC entry is three bytes, red, green and blue, so entry 20 starts at byte 60.
  std::memcpy(s.dac.Data() + 20 * 3, magenta, 3);
  const uint8_t green[3] = {0, 63, 0};
  std::memcpy(s.dac.Data() + 6 * 3, green, 3);
  EXPECT_EQ(Rgb(render_test::Render(s.View(), {}, font), 0, 0), 0xFF00FF);
  // Now attribute colour 6 leads straight to DAC entry 6, the green one, which shows that the map
  // is consulted for each frame.
  s.paletteMap[6] = 6;
  EXPECT_EQ(Rgb(render_test::Render(s.View(), {}, font), 0, 0), 0x00FF00);
}

// The pixel value is v << 2 | v >> 4, so that 63 reaches a full 255 instead of 252. For 16 that is
// 64 + 1 = 65 and for 42 it is 168 + 2 = 170.
TEST(RenderColours, SixBitComponentsWidenByRepeatingTheirTopBits) {
  struct Case {
    uint8_t dac, pixel;
  } cases[] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  const render::Font font = PatternFont([](int, int) { return 0xFF; });
  for (const Case& c : cases) {
    Screen s;
    s.Put(0, 0, 0xDB, 0x01);
    s.dac.Data()[3] = c.dac;  // red of DAC entry 1
    s.dac.Data()[4] = 0;
    s.dac.Data()[5] = 0x40 | c.dac;  // the DAC keeps 6 bits: bits above them are ignored
    const Image image = render_test::Render(s.View(), {}, font);
    // Red and blue carry the value and green is 0, so blue also shows that the extra bit 0x40 was
    // dropped.
    EXPECT_EQ(Rgb(image, 0, 0), static_cast<uint32_t>(c.pixel) << 16 | c.pixel)
        << "DAC value " << int{c.dac};
  }
}

// The rule covers 0xC0 to 0xDF. 0xBF and 0xE0 are the codes just outside it, and their ninth dot
// takes the background even though dot 8 is set.
TEST(RenderGlyphs, CellsAreEightOrNineDotsAndTheNinthRepeatsLineGraphics) {
  // Glyph lines with the rightmost dot set, so only the ninth-dot rule decides dot 9.
  struct Case {
    uint8_t ch;
    bool ninthSet;
  } cases[] = {{0xC4, true},  {0xC0, true},  {0xDF, true},  {0xDB, true}, {'A', false},
               {0xBF, false}, {0xE0, false}, {0x00, false}, {0xFF, false}};
  const render::Font font = PatternFont([](int, int) { return 0x81; });
  for (const Case& c : cases) {
    Screen s;
    // Column 1 covers x 9 to 17 with nine dots and 8 to 15 with eight, so the start of a cell is
    // checked as well as its width.
    s.Put(1, 0, c.ch, 0x1E);
    RenderOptions nine;
    const Image image = render_test::Render(s.View(), nine, font);
    EXPECT_EQ(Rgb(image, 9, 5), kEga[14]) << "dot 1 of " << int{c.ch};
    EXPECT_EQ(Rgb(image, 16, 5), kEga[14]) << "dot 8 of " << int{c.ch};
    EXPECT_EQ(Rgb(image, 17, 5), c.ninthSet ? kEga[14] : kEga[1]) << "dot 9 of " << int{c.ch};
    EXPECT_EQ(Rgb(image, 19, 5), kEga[0]) << "dot 2 of the next cell";
    RenderOptions eight;
    eight.nineDots = false;
    const Image narrow = render_test::Render(s.View(), eight, font);
    EXPECT_EQ(DotsAt(narrow, 8, 5, kEga[14]), 0x81) << int{c.ch};
    // This font draws the pattern 0x81 for the space too, so the empty cell after the character
    // shows grey at its first dot and black at its second.
    EXPECT_EQ(Rgb(narrow, 16, 5), kEga[7]) << "the next cell starts at dot 16";
    EXPECT_EQ(Rgb(narrow, 17, 5), kEga[0]) << "the next cell starts at dot 16";
  }
}

TEST(RenderGlyphs, ALineGraphicsCellWithItsLastDotClearLeavesTheNinthBlank) {
  const render::Font font = PatternFont([](int, int l) { return l == 0 ? 0xFF : 0xFE; });
  Screen s;
  s.Put(0, 0, 0xC4, 0x1E);
  const Image image = render_test::Render(s.View(), {}, font);
  EXPECT_EQ(Rgb(image, 8, 0), kEga[14]);
  EXPECT_EQ(Rgb(image, 8, 1), kEga[1]);
}

// Glyphs of the console font itself: the full block, the light shade and 'A'.
class RealFont : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test's body from running, so `font` is not used unless it was
  // loaded.
  void SetUp() override {
    if (!std::filesystem::exists(render::kDefaultFontPath)) {
      GTEST_SKIP() << render::kDefaultFontPath << " is missing (Debian package console-data)";
    }
    std::string error;
    auto loaded = render::LoadFont(render::kDefaultFontPath, error);
    ASSERT_TRUE(loaded) << error;
    font = *loaded;
  }
  render::Font font;
};

TEST_F(RealFont, KnownGlyphsDrawTheirDots) {
  struct Case {
    uint8_t ch;
    // From top to bottom, with the highest bit as the leftmost dot.
    std::array<uint8_t, 16> lines;
    bool ninth;  // the ninth dot follows the eighth
  } cases[] = {
      {0xDB,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF},
       true},
      {0xB0,
       {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11,
        0x44},
       false},
      {'A',
       {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00,
        0x00},
       false},
      {0xC4, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    Screen s;
    // Column 2 of row 1 puts the cell's corner at x 18, y 16, and its ninth dot at x 26.
    s.Put(2, 1, c.ch, 0x0F);
    const Image image = render_test::Render(s.View(), {}, font);
    for (int l = 0; l < 16; ++l) {
      EXPECT_EQ(DotsAt(image, 18, 16 + l, kEga[15]), c.lines[l]) << int{c.ch} << " line " << l;
      const bool eighth = c.lines[l] & 1;
      // The light shade has its eighth dot set on lines of 0x11, but 0xB0 lies outside the line
      // graphics, so its ninth dot stays background.
      EXPECT_EQ(Rgb(image, 26, 16 + l), c.ninth && eighth ? kEga[15] : kEga[0])
          << "dot 9 of " << int{c.ch} << " line " << l;
    }
  }
}

// Blinking characters show for 16 frames and vanish for 16: frames 15 and 32 show them, 16, 31 and
// 48 do not. While hidden the glyph takes its background's colour. With `ice` set or the view's
// blinking off, bit 7 raises background 1 to 9 and nothing blinks.
TEST(RenderBlink, BitSevenBlinksOrBrightensTheBackground) {
  // Attribute 0x9E: bit 7, background 1 (or 9 bright), foreground 14; glyph left half.
  struct Case {
    int64_t frame;
    bool ice, viewBlinks;
    uint32_t left, right;
  } cases[] = {
      {0, false, true, kEga[14], kEga[1]},   {15, false, true, kEga[14], kEga[1]},
      {16, false, true, kEga[1], kEga[1]},   {31, false, true, kEga[1], kEga[1]},
      {32, false, true, kEga[14], kEga[1]},  {48, false, true, kEga[1], kEga[1]},
      {0, true, true, kEga[14], kEga[9]},    {16, true, true, kEga[14], kEga[9]},
      {16, false, false, kEga[14], kEga[9]},
  };
  const render::Font font = PatternFont([](int, int) { return 0xF0; });
  for (const Case& c : cases) {
    Screen s;
    s.Put(0, 0, 'X', 0x9E);
    s.Put(1, 0, 'X', 0x1E);  // no bit 7: never blinks
    s.view.frame = c.frame;
    s.view.blinkEnabled = c.viewBlinks;
    RenderOptions o;
    o.ice = c.ice;
    const Image image = render_test::Render(s.View(), o, font);
    // Samples one dot in the set left half of 0xF0 and, below, one in the clear right half.
    EXPECT_EQ(Rgb(image, 0, 4), c.left) << "frame " << c.frame << " ice " << c.ice;
    EXPECT_EQ(Rgb(image, 6, 4), c.right) << "frame " << c.frame << " ice " << c.ice;
    EXPECT_EQ(Rgb(image, 9, 4), kEga[14]) << "frame " << c.frame;
  }
}

// Row r of the buffer holds the byte r in column 0 and r + 1 in column 63, so every scan line
// of the picture says which row and glyph line it shows.
TEST(RenderSqueeze, EachCharacterHeightShowsItsRowsAndClipsAtTheBufferEnd) {
  Screen s;
  // 204 full rows take 32640 of the buffer's 32768 bytes. The 128 left over are 64 cells, which is
  // why columns 63 and 64 are the ones to watch.
  for (int r = 0; r < 204; ++r) {
    s.Put(0, r, static_cast<uint8_t>(r), 0x1F);
    s.Put(63, r, static_cast<uint8_t>(r + 1), 0x1F);
    // Character 0 has no dots in this font, so column 64 is plain background: blue where the cell
    // lies in the buffer, and black where it does not.
    s.Put(64, r, 0x00, 0x1F);
  }
  // Row 204 is the last, partial one: its cells 0-63 lie in the buffer, the rest do not.
  s.Put(0, 204, 0xCC, 0x1F);
  s.Put(63, 204, 0xCD, 0x1F);
  const render::Font font = ByteFont();
  RenderOptions o;
  o.nineDots = false;
  // Heights below 16 cut glyphs off and those above 16 add lines below them. With height 1 the
  // picture asks for 400 rows, more than the buffer holds, so that case reaches row 204 and
  // beyond.
  for (int height : {16, 8, 2, 1, 20, 32}) {
    s.view.charHeight = static_cast<uint8_t>(height);
    const Image image = render_test::Render(s.View(), o, font);
    for (int y = 0; y < 400; ++y) {
      const int row = y / height;
      const int line = y % height;
      // Rows wholly past the buffer must be black at both edges. Reading on would show the guard
      // row's white on red.
      if (row > 204) {
        EXPECT_EQ(Rgb(image, 0, y), 0u) << "height " << height << " line " << y;
        EXPECT_EQ(Rgb(image, 639, y), 0u) << "height " << height << " line " << y;
        continue;
      }
      const uint8_t first = row == 204 ? 0xCC : static_cast<uint8_t>(row);
      const uint8_t col63 = row == 204 ? 0xCD : static_cast<uint8_t>(row + 1);
      const bool shown = line < 16;
      ASSERT_EQ(DotsAt(image, 0, y, kEga[15]), shown ? first : 0)
          << "height " << height << " line " << y;
      ASSERT_EQ(DotsAt(image, 63 * 8, y, kEga[15]), shown ? col63 : 0)
          << "height " << height << " line " << y;
      // Cell 64 of row 204 is the first one past the buffer's end, so it has to be black while
      // cell 63 beside it is still drawn.
      ASSERT_EQ(Rgb(image, 64 * 8, y), row == 204 ? 0u : kEga[1])
          << "cell 64 of row " << row << ", height " << height;
    }
  }
}

TEST(RenderSqueeze, HeightsEightAndTwoShowFiftyAndTwoHundredRows) {
  Screen s;
  const render::Font font = ByteFont();
  for (int r = 0; r < 204; ++r) s.Put(0, r, static_cast<uint8_t>(r), 0x0F);
  struct Case {
    int height, lastRow;
  } cases[] = {{8, 49}, {2, 199}, {16, 24}};
  for (const Case& c : cases) {
    s.view.charHeight = static_cast<uint8_t>(c.height);
    const Image image = render_test::Render(s.View(), {}, font);
    // The sampled line is the first of the last row: 392 for height 8, which is row 49, and 398
    // for height 2, row 199. The glyph's byte is the row number.
    EXPECT_EQ(DotsAt(image, 0, 399 - (c.height - 1), kEga[15]), c.lastRow) << c.height;
  }
}

TEST(RenderSqueeze, TheStartAddressPicksTheTopCell) {
  Screen s;
  s.Put(0, 3, 0x42, 0x0F);
  s.Put(0, 204, 0x99, 0x0F);
  const render::Font font = ByteFont();
  // The address counts cells, not bytes, so row 3 starts at 240.
  s.view.startAddress = 3 * 80;
  Image image = render_test::Render(s.View(), {}, font);
  EXPECT_EQ(DotsAt(image, 0, 0, kEga[15]), 0x42);
  // Starting at the buffer's last full row: one row of cells, then black.
  s.view.startAddress = 204 * 80;
  image = render_test::Render(s.View(), {}, font);
  EXPECT_EQ(DotsAt(image, 0, 0, kEga[15]), 0x99);
  // Cell 64 of that row and the whole row below it lie past the buffer, so neither may show the
  // guard cells or wrap round to the start.
  EXPECT_EQ(Rgb(image, 64 * 9, 0), 0u);
  EXPECT_EQ(Rgb(image, 0, 16), 0u);
}

// The cursor is on for 8 frames and off for 8, half the period of blinking characters: frames 0, 7
// and 16 draw it, 8 does not. Its option, the view's visibility and bit 0x20 of the start register
// can each switch it off.
TEST(RenderCursor, DrawsItsScanLinesInTheForegroundWhileItBlinksOn) {
  struct Case {
    const char* name;
    int64_t frame;
    bool option, visible;
    uint8_t start, end, charHeight;
    bool drawn;
  } cases[] = {
      {"underline", 0, true, true, 14, 15, 16, true},
      {"late in the on half", 7, true, true, 14, 15, 16, true},
      {"off half", 8, true, true, 14, 15, 16, false},
      {"on again", 16, true, true, 14, 15, 16, true},
      {"option off", 0, false, true, 14, 15, 16, false},
      {"hidden", 0, true, false, 14, 15, 16, false},
      {"off bit", 0, true, true, 0x20 | 14, 15, 16, false},
      {"block", 0, true, true, 0, 15, 16, true},
      {"squeezed", 0, true, true, 2, 3, 4, true},
  };
  // A font without dots leaves the cursor as the one thing drawn in the foreground colour.
  const render::Font font = PatternFont([](int, int) { return 0; });
  for (const Case& c : cases) {
    Screen s;
    s.Put(10, 5, ' ', 0x1C);
    s.view.frame = c.frame;
    s.view.cursorVisible = c.visible;
    // Counted in cells like the start address: row 5, column 10 is 410.
    s.view.cursorLocation = 5 * 80 + 10;
    s.view.cursorStart = c.start;
    s.view.cursorEnd = c.end;
    s.view.charHeight = c.charHeight;
    RenderOptions o;
    o.cursor = c.option;
    const Image image = render_test::Render(s.View(), o, font);
    const int top = 5 * c.charHeight;
    for (int line = 0; line < c.charHeight; ++line) {
      // The low five bits of the start value are the first line, and the end line is included.
      const bool inShape = line >= (c.start & 0x1F) && line <= c.end;
      const uint32_t want = c.drawn && inShape ? kEga[12] : kEga[1];
      // All nine dots of column 10. The cursor fills the ninth as well, although a space has no
      // ninth dot of its own.
      for (int x = 90; x < 99; ++x) {
        ASSERT_EQ(Rgb(image, x, top + line), want) << c.name << " line " << line << " x " << x;
      }
    }
    EXPECT_EQ(Rgb(image, 99, top + c.end), kEga[0]) << c.name << ": next cell";
  }
}

TEST(RenderAspect, StretchRepeatsSourceLines) {
  Screen s;
  // One character a row along a diagonal, so no two rows look alike and a line taken from the
  // wrong row is caught.
  for (int r = 0; r < 25; ++r) s.Put(r, r, static_cast<uint8_t>(r * 9 + 1), 0x1F);
  const render::Font font = PatternFont([](int c, int l) { return c * 7 + l * 13; });
  for (bool nine : {true, false}) {
    RenderOptions flat;
    flat.nineDots = nine;
    RenderOptions tall = flat;
    tall.dosAspect = true;
    const Image a = render_test::Render(s.View(), flat, font);
    const Image b = render_test::Render(s.View(), tall, font);
    ASSERT_EQ(b.height, nine ? 540 : 480);
    const size_t row = static_cast<size_t>(a.width) * 4;
    for (int y = 0; y < b.height; ++y) {
      const int source = y * 400 / b.height;
      ASSERT_EQ(0, std::memcmp(&b.pixels[y * row], &a.pixels[source * row], row))
          << "line " << y << " nine " << nine;
    }
  }
}

// A tall picture is the frames a start address stepping 25 rows at a time would show.
TEST(RenderScreenImage, ATallPictureMatchesTheFramesOverIt) {
  const std::filesystem::path path = std::filesystem::path(MOVRA_SHARED_DIR) / "art/bs-alove.bin";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << path << " is missing";
  const std::vector<uint8_t> cells((std::istreambuf_iterator<char>(in)), {});
  // 160 bytes make a row; a remainder would mean the file does not hold whole rows of 80 cells.
  ASSERT_EQ(cells.size() % 160, 0u);
  const int rows = static_cast<int>(cells.size() / 160);
  const render::Font font = PatternFont([](int c, int l) { return (c * 37) ^ (l * 11); });
  for (bool ice : {false, true}) {
    RenderOptions o;
    o.ice = ice;
    std::string error;
    const auto image = render::RenderScreenImage(cells.data(), rows, o, font, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width, 720);
    ASSERT_EQ(image->height, rows * 16);
    // Frame 0 is in the visible half of the blink, as the picture's blinking characters are.
    Screen s;
    // The picture is compared with frames read from the text buffer, so the art has to fit in it:
    // 204 full rows at most.
    std::memcpy(s.text.data(), cells.data(), cells.size());
    for (int top = 0; top < rows; top += 25) {
      s.view.startAddress = static_cast<uint16_t>(top * 80);
      const Image frame = render_test::Render(s.View(), o, font);
      // The last frame may reach past the end of the art. With 60 rows the steps start at 0, 25
      // and 50, and the last compares 10 rows, 160 lines.
      const int lines = std::min(25, rows - top) * 16;
      // Row `top` begins top * 16 lines into the tall picture, at four bytes for each of 720
      // pixels a line.
      ASSERT_EQ(0, std::memcmp(&image->pixels[static_cast<size_t>(top) * 16 * 720 * 4],
                               frame.pixels.data(), static_cast<size_t>(lines) * 720 * 4))
          << "rows from " << top << " ice " << ice;
    }
  }
}

TEST(RenderScreenImage, StretchesAndRefusesEmptyOrHugePictures) {
  std::vector<uint8_t> cells(160 * 3, 0x20);
  const render::Font font = ByteFont();
  std::string error;
  RenderOptions o;
  o.dosAspect = true;
  const auto image = render::RenderScreenImage(cells.data(), 3, o, font, error);
  ASSERT_TRUE(image) << error;
  // Three rows are 48 lines, stretched by 540 / 400 to 64.8 and rounded down to 64.
  EXPECT_EQ(image->height, 48 * 540 / 400);
  EXPECT_FALSE(render::RenderScreenImage(cells.data(), 0, {}, font, error));
  EXPECT_NE(error.find("no rows"), std::string::npos) << error;
  EXPECT_FALSE(render::RenderScreenImage(nullptr, 3, {}, font, error));
  // Cleared so that the message checked below must come from the next call.
  error.clear();
  // There are cells for three rows alone, so the height has to be refused before any cell is read.
  EXPECT_FALSE(render::RenderScreenImage(cells.data(), 70000, {}, font, error));
  EXPECT_NE(error.find("taller"), std::string::npos) << error;
}

}  // namespace
