// The terminal renderer, checked the way a terminal would see it: each frame's bytes are
// played into a small screen model (cursor moves, SGR, scroll regions, glyphs), and the
// model must then show what the frame shows, cell for cell.
#include "hosts/terminal/render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/pc/cp437.h"
#include "tests/support/testing.h"
#include "tests/terminal/screen_model.h"

namespace {

using terminal::Capabilities;
using terminal::Cell;
using terminal::ColorMode;
using terminal::kColumns;
using terminal::kRows;
using terminal::TerminalState;
using terminal_model::ScreenModel;

// Compares the model with the frame.
void ExpectShows(const ScreenModel& model, const pc::FrameView& view, ColorMode mode,
                 const std::string& what) {
  // A fatal assertion returns only from this helper, so the calling test goes on to its next step.
  // The errors come first, since cells compared after output the model objected to would mislead.
  ASSERT_EQ(model.errors, "") << what;
  EXPECT_EQ(terminal_model::Differences(model, view, mode), "") << what;
}

// A machine whose text buffer and DAC the tests write directly.
struct Frames {
  testing_support::Rig rig;
  uint8_t* text() { return rig.m().Text(); }
  uint8_t* dac() { return rig.m().DacModel().Data(); }
  // A cell is its character byte, then its attribute byte, counted from the start of the buffer
  // whatever the start address is: column 5, row 5 is byte (5 * 80 + 5) * 2 = 810.
  void Put(int col, int row, uint8_t ch, uint8_t attr) {
    text()[(row * kColumns + col) * 2] = ch;
    text()[(row * kColumns + col) * 2 + 1] = attr;
  }
  void Fill(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < kColumns * kRows; ++i) {
      text()[i * 2] = static_cast<uint8_t>(rng());
      // The mask clears bit 7, the blink bit, so no random cell depends on the blink phase.
      text()[i * 2 + 1] = static_cast<uint8_t>(rng() & 0x7F);
    }
  }
  void ScrollRows(int first, int last, int shift) {  // shift > 0: up
    // Rows are read from a copy because the loop overwrites them as it goes: with shift -2, row 2
    // takes row 0, which by then holds filler.
    std::vector<uint8_t> copy(text(), text() + kColumns * kRows * 2);
    for (int r = first; r <= last; ++r) {
      // Rows 8 to 24 with shift 1: row 8 takes row 9, and row 24 looks for row 25, outside the
      // band, so it is filled with 'A' + 24, a 'Y'.
      const int from = r + shift;
      if (from >= first && from <= last) {
        std::memcpy(text() + r * 160, copy.data() + from * 160, 160);
      } else {
        for (int c = 0; c < kColumns; ++c) Put(c, r, 'A' + r % 26, 0x1E);
      }
    }
  }
  // A row moved sideways as the slides move it: `shift` > 0 right, blanks (0x0000) coming in.
  void ShiftRow(int row, int shift) {
    uint8_t copy[160];
    std::memcpy(copy, text() + row * 160, 160);
    for (int c = 0; c < kColumns; ++c) {
      // With shift 3, column 3 takes column 0, while columns 0 to 2 look left of the row and
      // become blanks. The copy keeps cells already written from being read again.
      const int from = c - shift;
      const bool in = from >= 0 && from < kColumns;
      Put(c, row, in ? copy[from * 2] : 0, in ? copy[from * 2 + 1] : 0);
    }
  }
  pc::FrameView View() {
    pc::FrameView v = rig.m().View();
    // Holding the frame number at 0 keeps the blink phase the same between the view that is
    // rendered and the one fetched afterwards for the comparison.
    v.frame = 0;
    return v;
  }
};

// The four values from mode to bce are passed to Capabilities in this order; cols and rows size
// the terminal around the 80x25 picture.
struct ModeCase {
  ColorMode mode;
  bool sync;
  bool scroll;
  bool bce;
  int cols;
  int rows;
};

class TerminalRenderModes : public ::testing::TestWithParam<ModeCase> {};

// A run of frames of every kind the program makes; after each, the terminal shows the frame.
TEST_P(TerminalRenderModes, TerminalShowsEveryFrame) {
  const ModeCase mc = GetParam();
  const Capabilities caps{mc.mode, mc.sync, mc.scroll, mc.bce};
  Frames f;
  TerminalState state;
  terminal::Invalidate(state, mc.cols, mc.rows);
  // The model must agree with the renderer on size and on back colour erase, or cells cleared by
  // an erase or a scroll would differ in colour from what the renderer counts on.
  ScreenModel model(mc.cols, mc.rows, mc.bce);
  // State and model live through all the steps, so each output is played on top of what the
  // earlier ones left. Changing the order of the steps changes which differences are tested.
  auto step = [&](const std::string& what) {
    std::string out;
    terminal::RenderFrame(state, f.View(), caps, out);
    // A frame with no output needs no brackets around it. Otherwise the synchronized-update marks,
    // 8 bytes each, must be the very first and last bytes, so that nothing is drawn outside them.
    if (mc.sync && !out.empty()) {
      EXPECT_EQ(out.substr(0, 8), "\x1b[?2026h") << what;
      EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l") << what;
    }
    model.Play(out);
    ExpectShows(model, f.View(), mc.mode, what);
  };
  step("the DOS screen");
  f.Fill(1);
  step("a full-screen change");
  f.Put(5, 5, 'x', 0x4F);
  // The last cell of the screen is a special case: in an 80x25 terminal, a glyph written there
  // leaves the cursor at the right edge of the bottom row, where a further glyph could wrap and
  // scroll the picture.
  f.Put(79, 24, 'y', 0x2A);
  f.Put(0, 0, 0x01, 0x07);
  step("three cells");
  f.ScrollRows(8, 24, 1);
  step("the viewer's line scroll");
  f.ScrollRows(0, 24, 3);
  step("a scroll out up by three rows");
  f.ScrollRows(0, 24, -2);
  step("a scroll down by two rows");
  for (int r = 0; r < kRows; ++r) f.ShiftRow(r, r < 13 ? -1 : 1);
  step("a split slide step");
  for (int r = 0; r < kRows; ++r) f.ShiftRow(r, r % 2 ? 3 : -3);
  step("three weave slide steps at once");
  // Only the DAC changes here, so every cell keeps its character and attribute while the colours
  // shown for them change.
  for (int i = 0; i < 64 * 3; ++i) f.dac()[i] = static_cast<uint8_t>(f.dac()[i] / 2);
  step("a fade step");
  // The register holds the character height less one: 7 gives 8 lines, 0 gives one and 15 gives
  // the usual 16.
  f.rig.m().CrtcModel().SetReg(pc::kCrtcMaxScanLine, 7);
  step("characters of 8 lines");
  f.rig.m().CrtcModel().SetReg(pc::kCrtcMaxScanLine, 0);
  step("characters of one line");
  f.rig.m().CrtcModel().SetReg(pc::kCrtcMaxScanLine, 15);
  // The start address counts cells, so 80 is one row. The bottom row now shows buffer row 25,
  // which no earlier step wrote. The height goes back to 16 first so that this is the only shift.
  f.rig.m().CrtcModel().SetReg(pc::kCrtcStartLow, 80);
  step("the start address one row on");
}

// The larger sizes leave uneven margins: 101x30 has 21 columns and 5 rows to spare, and 81x26 has
// one of each, so the picture cannot be centred exactly.
INSTANTIATE_TEST_SUITE_P(
    Modes, TerminalRenderModes,
    ::testing::Values(ModeCase{ColorMode::kTrueColor, false, true, true, 80, 25},
                      ModeCase{ColorMode::kTrueColor, true, false, false, 80, 25},
                      ModeCase{ColorMode::kIndexed, false, true, false, 80, 25},
                      ModeCase{ColorMode::kPalette, true, true, true, 80, 25},
                      ModeCase{ColorMode::kAnsi16, false, true, false, 80, 25},
                      ModeCase{ColorMode::kTrueColor, false, true, true, 101, 30},
                      ModeCase{ColorMode::kAnsi16, false, true, false, 96, 27},
                      ModeCase{ColorMode::kPalette, false, true, false, 81, 26}));

TEST(TerminalRender, UnchangedFrameWritesNothing) {
  Frames f;
  f.Fill(7);
  TerminalState state;
  std::string out;
  terminal::RenderFrame(state, f.View(), {}, out);
  // Without this check, a renderer that never wrote anything would pass the comparison below.
  ASSERT_FALSE(out.empty());
  out.clear();
  terminal::RenderFrame(state, f.View(), {}, out);
  EXPECT_EQ(out, "");
}

TEST(TerminalRender, EveryByteIsAGlyphNeverAControl) {
  Frames f;
  // The 256 bytes fill rows 0 to 2 and the first 16 columns of row 3. Among them are 0x0A, 0x1B
  // and 0x9B, which a terminal could act on if they were sent raw.
  for (int i = 0; i < 256; ++i) f.Put(i % kColumns, i / kColumns, static_cast<uint8_t>(i), 0x07);
  TerminalState state;
  std::string out;
  terminal::RenderFrame(state, f.View(), {}, out);
  ScreenModel model;
  model.Play(out);
  EXPECT_EQ(model.errors, "");
  const struct {
    int byte;
    char32_t shown;
  } kCases[] = {{0x00, U' '}, {0x01, U'☺'}, {0x0A, U'◙'}, {0x1B, U'←'},
                {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9B, U'¢'}, {0xFF, U' '}};
  for (const auto& c : kCases) {
    // The byte also serves as the cell index, which holds while the model is as wide as the
    // picture: 0x9B is 155, put at row 1, column 75, and 1 * 80 + 75 = 155.
    EXPECT_EQ(model.cells[c.byte].cp, c.shown) << "byte " << c.byte;
  }
}

TEST(TerminalRender, SourceRowFollowsTheScanLines) {
  const struct {
    int height, row, source;
  } kCases[] = {{16, 0, 0},   {16, 24, 24}, {8, 0, 1},    {8, 24, 49}, {2, 3, 28},
                {1, 24, 392}, {14, 24, 28}, {32, 24, 12}, {0, 1, 24},  {99, 3, 1}};
  for (const auto& c : kCases) {
    EXPECT_EQ(sgr::SourceRow(c.row, c.height), c.source)
        << "height " << c.height << " row " << c.row;
  }
}

TEST(TerminalRender, RowsPastTheBufferEndWrapToItsStart) {
  Frames f;
  std::array<Cell, terminal::kCells> cells;
  bool blinking = false;
  // One-line characters: terminal row 24 shows buffer row 392, past the 16,384 cells.
  f.rig.m().CrtcModel().SetReg(pc::kCrtcMaxScanLine, 0);
  const int wrapped = (392 * kColumns) & 0x3FFF;
  f.text()[wrapped * 2] = 'W';
  sgr::BuildCells(f.View(), ColorMode::kTrueColor, cells, blinking);
  EXPECT_EQ(cells[24 * kColumns].ch, 'W');
  // A start address on the last row of the buffer: terminal row 1 is the buffer's first row.
  f.rig.m().CrtcModel().SetReg(pc::kCrtcMaxScanLine, 15);
  f.rig.m().CrtcModel().SetReg(pc::kCrtcStartHigh, 0x3F);
  f.rig.m().CrtcModel().SetReg(pc::kCrtcStartLow, 0xB0);
  f.Put(3, 0, 'V', 0x07);
  sgr::BuildCells(f.View(), ColorMode::kTrueColor, cells, blinking);
  EXPECT_EQ(cells[1 * kColumns + 3].ch, 'V');
}

TEST(TerminalRender, ColoursThroughPaletteMapAndDac) {
  Frames f;
  f.Put(0, 0, 'A', 0x1E);   // yellow on blue
  f.Put(1, 0, 'B', 0x06);   // brown: colour 6 shows DAC entry 20
  f.dac()[63 * 3 + 2] = 0;  // white (entry 63) made yellow
  f.Put(2, 0, 'C', 0x0F);
  const struct {
    ColorMode mode;
    uint32_t fgA, bgA, fgB, fgC;
  } kCases[] = {
      {ColorMode::kTrueColor, 0xFFFF55, 0x0000AA, 0xAA5500, 0xFFFF00},
      {ColorMode::kIndexed, 227, 19, 130, 226},
      {ColorMode::kPalette, 14, 1, 6, 15},
  };
  for (const auto& c : kCases) {
    std::array<Cell, terminal::kCells> cells;
    bool blinking = false;
    sgr::BuildCells(f.View(), c.mode, cells, blinking);
    EXPECT_EQ(cells[0].fg, c.fgA) << int(c.mode);
    EXPECT_EQ(cells[0].bg, c.bgA) << int(c.mode);
    EXPECT_EQ(cells[1].fg, c.fgB) << int(c.mode);
    EXPECT_EQ(cells[2].fg, c.fgC) << int(c.mode);
  }
}

// The main menu's highlight, bright white on red, as each colour mode writes it: the
// sequence the terminal is given just before the highlighted text.
TEST(TerminalRender, TheHighlightInEachColourMode) {
  Frames f;
  for (int c = 0; c < kColumns; ++c) f.Put(c, 8, ' ', 0x07);
  const std::string text = "INTRO";
  for (int i = 0; i < static_cast<int>(text.size()); ++i) f.Put(30 + i, 8, text[i], 0x4F);
  const struct {
    ColorMode mode;
    std::string before;  // what comes just before the text
  } kCases[] = {
      {ColorMode::kTrueColor, "48;2;170;0;0m"},
      {ColorMode::kIndexed, "48;5;124m"},
      {ColorMode::kAnsi16, "41m"},
  };
  for (const auto& c : kCases) {
    TerminalState state;
    terminal::Invalidate(state, kColumns, kRows);
    std::string out;
    terminal::RenderFrame(state, f.View(), {c.mode}, out);
    const size_t at = out.find(text);
    ASSERT_NE(at, std::string::npos) << int(c.mode);
    EXPECT_EQ(out.substr(0, at).rfind(c.before), at - c.before.size())
        << int(c.mode) << ": " << testing::PrintToString(out.substr(at - 30, 30));
  }
}

TEST(TerminalRender, BlinkFollowsTheVgaOrShowsBrightBackgrounds) {
  Frames f;
  f.Put(0, 0, 'Z', 0x9C);  // blinking light red on blue
  pc::FrameView v = f.View();
  std::array<Cell, terminal::kCells> cells;
  bool blinking = false;
  for (int frame : {0, 15, 16, 31, 32}) {
    v.frame = frame;
    sgr::BuildCells(v, ColorMode::kTrueColor, cells, blinking);
    EXPECT_TRUE(blinking);
    EXPECT_EQ(cells[0].ch, (frame / 16) % 2 ? 0x20 : 'Z') << "frame " << frame;
    EXPECT_EQ(cells[0].bg, 0x0000AAu) << "frame " << frame;
  }
  v.blinkEnabled = false;
  v.frame = 16;
  sgr::BuildCells(v, ColorMode::kTrueColor, cells, blinking);
  EXPECT_FALSE(blinking);
  EXPECT_EQ(cells[0].ch, 'Z');
  EXPECT_EQ(cells[0].bg, 0x5555FFu);
}

TEST(TerminalRender, CursorWhereAndAsTheCrtcSays) {
  Frames f;
  TerminalState state;
  std::string out;
  f.rig.m().SetCursorPosition(10, 3);
  terminal::RenderFrame(state, f.View(), {}, out);
  ScreenModel model;
  model.Play(out);
  EXPECT_TRUE(model.cursorShown);
  EXPECT_EQ(model.row, 3);
  EXPECT_EQ(model.col, 10);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos) << "an underline cursor";
  out.clear();
  // The high byte is the cursor's first scan line and the low byte its last: 0 to 15 fills the
  // whole character. In 0x2000 below, bit 5 of the first byte switches the cursor off.
  f.rig.m().SetCursorShape(0x000F);
  terminal::RenderFrame(state, f.View(), {}, out);
  EXPECT_EQ(out, "\x1b[1 q") << "a block cursor, nothing else changed";
  out.clear();
  f.rig.m().SetCursorShape(0x2000);
  terminal::RenderFrame(state, f.View(), {}, out);
  model.Play(out);
  EXPECT_FALSE(model.cursorShown);
}

TEST(TerminalRender, ViewerLineScrollUsesTheScrollRegion) {
  Frames f;
  f.Fill(3);
  TerminalState state;
  std::string out;
  terminal::RenderFrame(state, f.View(), {}, out);
  f.ScrollRows(8, 24, 1);
  out.clear();
  terminal::RenderFrame(state, f.View(), {}, out);
  // Terminal rows count from 1, so rows 8 to 24 become 9 to 25. The test renders with default
  // capabilities, which therefore have to allow scroll regions.
  EXPECT_NE(out.find("\x1b[9;25r"), std::string::npos);
  EXPECT_LE(out.size() * 8, terminal::NaiveRepaintBytes(f.View()));
}

TEST(TerminalRender, PaletteFadeWritesOnlyPaletteEntries) {
  Frames f;
  f.Fill(5);
  TerminalState state;
  const Capabilities caps{ColorMode::kPalette, false, true};
  std::string out;
  terminal::RenderFrame(state, f.View(), caps, out);
  for (int i = 0; i < 64 * 3; ++i) f.dac()[i] = static_cast<uint8_t>(f.dac()[i] * 3 / 4);
  out.clear();
  terminal::RenderFrame(state, f.View(), caps, out);
  // The model is played only the second output, so the palette entry checked below can come only
  // from the fade.
  ScreenModel model;
  model.Play(out);
  EXPECT_EQ(model.errors, "");
  EXPECT_EQ(model.palette[15], "rgb:be/be/be");  // 63 * 3 / 4 = 47, which is 190 in 8 bits
  // No cell is rewritten: the palette entries, then (since some terminals repaint for them
  // only when another byte comes) a move of the cursor to where it stands.
  const size_t afterPalette = out.rfind("\x1b\\") + 2;
  EXPECT_EQ(out.find("\x1b["), afterPalette) << out;
  EXPECT_EQ(out.back(), 'H') << out;
  EXPECT_EQ(model.row, state.cursorRow);
  EXPECT_EQ(model.col, state.cursorCol);
  EXPECT_LE(out.size() * 10, terminal::NaiveRepaintBytes(f.View()));
}

// The slides move every row one cell sideways a frame: insert and delete character carry
// them, in a terminal of the picture's width and in a wider one, with or without back colour
// erase.
TEST(TerminalRender, SlidesMoveRowsWithInsertAndDelete) {
  // In 120 columns the picture stops short of the right edge, so an inserted character pushes its
  // last column into the margin and a deleted one pulls margin into the picture. Both have to be
  // put right in the same frame.
  for (const auto& [cols, bce] : {std::pair{80, true}, {80, false}, {120, true}, {120, false}}) {
    SCOPED_TRACE(std::to_string(cols) + (bce ? " columns, bce" : " columns"));
    Frames f;
    f.Fill(9);
    TerminalState state;
    terminal::Invalidate(state, cols, 25);
    const Capabilities caps{ColorMode::kTrueColor, false, true, bce};
    ScreenModel model(cols, 25, bce);
    std::string out;
    terminal::RenderFrame(state, f.View(), caps, out);
    model.Play(out);
    size_t bytes = 0;
    for (int frame = 0; frame < 40; ++frame) {
      for (int r = 0; r < kRows; ++r) f.ShiftRow(r, r < 13 ? -1 : 1);
      out.clear();
      terminal::RenderFrame(state, f.View(), caps, out);
      model.Play(out);
      bytes += out.size();
      ASSERT_EQ(model.errors, "");
      ASSERT_EQ(terminal_model::Differences(model, f.View(), ColorMode::kTrueColor), "")
          << "frame " << frame;
    }
    // Here out holds the last frame alone. After 40 one-cell steps the 80-column rows still have
    // content to move, so both sequences are expected, in their one-character form.
    EXPECT_NE(out.find("\x1b[P"), std::string::npos);
    EXPECT_NE(out.find("\x1b[@"), std::string::npos);
    // 600 bytes over 25 rows is 24 bytes a row, too few to write 80 cells again.
    EXPECT_LE(bytes / 40, 600u) << "bytes a frame";
  }
}

TEST(TerminalRender, TooSmallMessageFitsTheWindow) {
  for (const auto& [cols, rows] : {std::pair{60, 20}, {40, 10}, {79, 25}, {12, 3}}) {
    const std::string out = terminal::TooSmallMessage(cols, rows);
    ScreenModel model;
    model.Play(out);
    EXPECT_EQ(model.errors, "") << cols << "x" << rows;
    std::string shown;
    size_t at = 0;
    int lines = 0;
    // Each line of the message begins with a move to column 1 and runs to the next escape or the
    // end. The model is not told the window's size, so widths and line count are checked from the
    // bytes.
    while ((at = out.find(";1H", at)) != std::string::npos) {
      at += 3;
      const size_t end = std::min(out.find("\x1b", at), out.size());
      EXPECT_LE(static_cast<int>(end - at), cols) << cols << "x" << rows;
      // Joining the lines with a space lets a phrase be found even when the message wraps in the
      // middle of it.
      shown += out.substr(at, end - at) + " ";
      ++lines;
    }
    EXPECT_LE(lines, rows);
    // Of the four sizes only 12x3 is narrower than this, so there only the fit is checked, not the
    // wording.
    if (cols >= 34) {
      EXPECT_NE(shown.find("at least 80x25"), std::string::npos) << shown;
      EXPECT_NE(shown.find(std::to_string(cols) + "x" + std::to_string(rows)), std::string::npos);
    }
  }
}

TEST(TerminalRender, ClosingRowsKeepColoursAndDropTrailingBlackBlanks) {
  Frames f;
  for (int i = 0; i < 4000; i += 2) {
    f.text()[i] = ' ';
    f.text()[i + 1] = 0x07;
  }
  f.Put(0, 0, '>', 0x0E);
  f.Put(1, 0, 'x', 0x04);
  f.Put(2, 0, ' ', 0x10);  // a blank on blue is kept
  f.Put(0, 1, 'R', 0x07);
  const std::string out = sgr::Lines(f.View(), 2, ColorMode::kTrueColor);
  EXPECT_EQ(out,
            "\x1b[38;2;255;255;85;48;2;0;0;0m>\x1b[38;2;170;0;0mx\x1b[48;2;0;0;170m \x1b[0m\r\n"
            "\x1b[38;2;170;170;170;48;2;0;0;0mR\x1b[0m\r\n");
  EXPECT_EQ(sgr::Lines(f.View(), 0, ColorMode::kTrueColor), "");
}

}  // namespace
