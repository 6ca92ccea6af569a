// The transitions on the headless clock: every frame the display shows while a slide, a
// scroll or the squeeze runs, the wipes' order, pace, attribute and cursor, and the break key
// during a wipe.
#include "effects/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/pc/bios.h"
#include "console/pc/devices.h"
#include "console/pc/hardware.h"
#include "console/pc/runtime.h"
#include "effects/palette.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

constexpr int kCells = 2000;
constexpr uint32_t kScreenBytes = 4000;
using Screen = std::array<uint16_t, kCells>;

int At(int col, int row) {
  return (row - 1) * 80 + (col - 1);
}

Screen ScreenOf(const uint8_t* text) {
  Screen s;
  for (int i = 0; i < kCells; ++i) s[i] = static_cast<uint16_t>(text[i * 2] | text[i * 2 + 1] << 8);
  return s;
}

// Every cell different and none of them blank: the column in the character byte, the row in
// the attribute byte.
Screen Picture() {
  Screen s;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) s[At(col, row)] = static_cast<uint16_t>(row << 8 | col);
  }
  return s;
}

void Show(Rig& rig, const Screen& s) {
  for (int i = 0; i < kCells; ++i) {
    rig.m().Text()[i * 2] = static_cast<uint8_t>(s[i]);
    rig.m().Text()[i * 2 + 1] = static_cast<uint8_t>(s[i] >> 8);
  }
}

// The buffer past the screen, in a pattern of its own.
uint8_t Beyond(uint32_t offset) {
  return static_cast<uint8_t>(offset * 13 + 5);
}
void FillBeyond(Rig& rig, uint32_t from) {
  for (uint32_t i = from; i < pc::kTextBufferSize; ++i) rig.m().Text()[i] = Beyond(i);
}
// The first offset from `from` on that no longer holds the pattern, or the buffer size.
uint32_t FirstChangedBeyond(const uint8_t* text, uint32_t from) {
  for (uint32_t i = from; i < pc::kTextBufferSize; ++i) {
    if (text[i] != Beyond(i)) return i;
  }
  return pc::kTextBufferSize;
}

struct Cursor {
  int col = 0;
  int row = 0;
  bool operator==(const Cursor&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cursor& c) {
  return os << "(" << c.col << ", " << c.row << ")";
}
Cursor CursorOf(Rig& rig) {
  return {rig.m().Bda()[pc::kBdaCursorCol] + 1, rig.m().Bda()[pc::kBdaCursorRow] + 1};
}

void ExpectScreen(const Screen& actual, const Screen& expected, const std::string& where) {
  for (int i = 0; i < kCells; ++i) {
    ASSERT_EQ(actual[i], expected[i])
        << where << ": cell (" << i % 80 + 1 << ", " << i / 80 + 1 << ")";
  }
}

bool AllBlack(const Screen& s) {
  for (uint16_t cell : s) {
    if (cell != 0) return false;
  }
  return true;
}

// --- Slides ------------------------------------------------------------------------------

enum class Way { kLeft, kRight };

// A row after `steps` shifts. Each shift blanks the cell where blanks enter and moves the
// rest one place, so the old cell on that side is gone after the first step.
Screen Slid(const Screen& old, int steps, Way (*way)(int row)) {
  if (steps == 0) return old;
  Screen s{};
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const int from = way(row) == Way::kLeft ? col + steps : col - steps;
      const bool kept = way(row) == Way::kLeft ? from <= 79 : from >= 2;
      s[At(col, row)] = kept ? old[At(from, row)] : 0;
    }
  }
  return s;
}

struct SlideCase {
  const char* name;
  void (*transition)();
  Way (*way)(int row);
};

TEST(Slides, MoveEveryRowOneCellAFrameAndEndBlackAfter79) {
  const SlideCase cases[] = {
      {"SplitSlideOut", effects::SplitSlideOut,
       [](int row) { return row <= 13 ? Way::kLeft : Way::kRight; }},
      {"WeaveSlideOut", effects::WeaveSlideOut,
       [](int row) { return row % 2 == 1 ? Way::kLeft : Way::kRight; }},
      {"SlideOutRight", effects::SlideOutRight, [](int) { return Way::kRight; }},
  };
  for (const SlideCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const Screen old = Picture();
    std::vector<Screen> frames;
    int64_t startFrame = 0, endFrame = 0;
    Cursor cursorBefore, cursorAfter;
    uint32_t changedBeyond = 0;
    rig.Run([&] {
      pc::GotoXY(33, 7);
      Show(rig, old);
      FillBeyond(rig, kScreenBytes);
      cursorBefore = CursorOf(rig);
      startFrame = rig.Frame();
      rig.host.onFrame = [&](const pc::FrameView& v) { frames.push_back(ScreenOf(v.text)); };
      c.transition();
      rig.host.onFrame = nullptr;
      endFrame = rig.Frame();
      cursorAfter = CursorOf(rig);
      changedBeyond = FirstChangedBeyond(rig.m().Text(), kScreenBytes);
    });
    ASSERT_EQ(endFrame - startFrame, 80);
    ASSERT_EQ(frames.size(), 80u);
    // Frame k shows the screen after k steps: the first frame the untouched picture.
    for (int k = 0; k < 80; ++k) {
      ExpectScreen(frames[k], Slid(old, k, c.way), "frame " + std::to_string(k));
    }
    EXPECT_FALSE(AllBlack(frames[78]));
    EXPECT_TRUE(AllBlack(frames[79]));
    ExpectScreen(ScreenOf(rig.m().Text()), Screen{}, "at the end");
    EXPECT_EQ(changedBeyond, pc::kTextBufferSize);
    EXPECT_EQ(cursorAfter, cursorBefore);
    EXPECT_EQ(rig.m().CrtcModel().CharHeight(), 16);
  }
}

// The rows named for each slide, spelt out for the state after the first step.
TEST(Slides, FirstStepMovesTheNamedRowsTheirWay) {
  struct RowCase {
    const char* name;
    void (*transition)();
    int row;
    Way way;
  };
  const RowCase cases[] = {
      {"split, row 13", effects::SplitSlideOut, 13, Way::kLeft},
      {"split, row 14", effects::SplitSlideOut, 14, Way::kRight},
      {"weave, row 1", effects::WeaveSlideOut, 1, Way::kLeft},
      {"weave, row 24", effects::WeaveSlideOut, 24, Way::kRight},
      {"weave, row 25", effects::WeaveSlideOut, 25, Way::kLeft},
      {"right, row 1", effects::SlideOutRight, 1, Way::kRight},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const Screen old = Picture();
    std::vector<Screen> frames;
    rig.Run([&] {
      Show(rig, old);
      rig.host.onFrame = [&](const pc::FrameView& v) { frames.push_back(ScreenOf(v.text)); };
      c.transition();
      rig.host.onFrame = nullptr;
    });
    ASSERT_GE(frames.size(), 2u);
    const Screen& s = frames[1];
    const int r = c.row;
    if (c.way == Way::kLeft) {
      for (int col = 1; col <= 78; ++col) EXPECT_EQ(s[At(col, r)], old[At(col + 1, r)]) << col;
      EXPECT_EQ(s[At(79, r)], 0);
      EXPECT_EQ(s[At(80, r)], 0);
    } else {
      for (int col = 3; col <= 80; ++col) EXPECT_EQ(s[At(col, r)], old[At(col - 1, r)]) << col;
      EXPECT_EQ(s[At(1, r)], 0);
      EXPECT_EQ(s[At(2, r)], 0);
    }
  }
}

// --- Scrolls -----------------------------------------------------------------------------

// The screen after `steps` scroll steps: the row where blanks enter was blanked before the
// first frame and never moves.
Screen Scrolled(const Screen& old, int steps, bool up) {
  Screen s{};
  for (int row = 1; row <= 25; ++row) {
    const int from = up ? row + steps : row - steps;
    if (up ? from > 24 : from < 2) continue;
    for (int col = 1; col <= 80; ++col) s[At(col, row)] = old[At(col, from)];
  }
  return s;
}

TEST(Scrolls, MoveTheScreenOneRowAFrameAndEndBlackAfter24) {
  struct ScrollCase {
    const char* name;
    void (*transition)();
    bool up;
    Screen old;
  };
  const ScrollCase cases[] = {
      {"ScrollOutUp", effects::ScrollOutUp, true, Picture()},
      {"ScrollOutDown", effects::ScrollOutDown, false, Picture()},
      {"ScrollOutUp on a black screen", effects::ScrollOutUp, true, Screen{}},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<Screen> frames;
    int64_t startFrame = 0, endFrame = 0;
    Cursor cursorBefore, cursorAfter;
    uint32_t changedBeyond = 0;
    rig.Run([&] {
      pc::GotoXY(5, 20);
      Show(rig, c.old);
      FillBeyond(rig, kScreenBytes);
      cursorBefore = CursorOf(rig);
      startFrame = rig.Frame();
      rig.host.onFrame = [&](const pc::FrameView& v) { frames.push_back(ScreenOf(v.text)); };
      c.transition();
      rig.host.onFrame = nullptr;
      endFrame = rig.Frame();
      cursorAfter = CursorOf(rig);
      changedBeyond = FirstChangedBeyond(rig.m().Text(), kScreenBytes);
    });
    ASSERT_EQ(endFrame - startFrame, 25);
    ASSERT_EQ(frames.size(), 25u);
    for (int k = 0; k < 25; ++k) {
      ExpectScreen(frames[k], Scrolled(c.old, k, c.up), "frame " + std::to_string(k));
    }
    EXPECT_TRUE(AllBlack(frames[24]));
    ExpectScreen(ScreenOf(rig.m().Text()), Screen{}, "at the end");
    EXPECT_EQ(changedBeyond, pc::kTextBufferSize);
    EXPECT_EQ(cursorAfter, cursorBefore);
  }
}

// --- The squeeze -------------------------------------------------------------------------

TEST(SqueezeOut, ShrinksTheCharacterHeightFrameByFrameThenSetsMode3) {
  Rig rig;
  const Screen old = Picture();
  constexpr uint32_t kSqueezeEnd = 20000;  // the 125 rows the squeeze may write
  struct Seen {
    uint8_t charHeight = 0;
    uint8_t maxScanLine = 0;
    bool screenKept = false;
    bool belowBlank = false;
    uint32_t changedBeyond = 0;
  };
  std::vector<Seen> frames;
  int64_t startFrame = 0, endFrame = 0;
  rig.Run([&] {
    Show(rig, old);
    FillBeyond(rig, kScreenBytes);
    effects::WriteDac(7, 1, 2, 3);
    effects::WriteDac(200, 63, 0, 63);
    pc::BiosSetCursorShape(0x2000);
    pc::GotoXY(40, 12);
    startFrame = rig.Frame();
    rig.host.onFrame = [&](const pc::FrameView& v) {
      Seen s;
      s.charHeight = v.charHeight;
      s.maxScanLine = rig.m().CrtcModel().Reg(pc::kCrtcMaxScanLine);
      s.screenKept = ScreenOf(v.text) == old;
      s.belowBlank = true;
      for (uint32_t i = kScreenBytes; i < kSqueezeEnd; i += 2) {
        if (v.text[i] != 0x20 || v.text[i + 1] != 0x07) s.belowBlank = false;
      }
      s.changedBeyond = FirstChangedBeyond(v.text, kSqueezeEnd);
      frames.push_back(s);
    };
    effects::SqueezeOut();
    rig.host.onFrame = nullptr;
    endFrame = rig.Frame();
  });
  EXPECT_EQ(endFrame - startFrame, 15);
  ASSERT_EQ(frames.size(), 15u);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const int v = 15 - i;
    EXPECT_EQ(frames[i].charHeight, v + 1);
    EXPECT_EQ(frames[i].maxScanLine, v);  // the whole byte, bits 5-7 clear
    EXPECT_TRUE(frames[i].screenKept);
    EXPECT_TRUE(frames[i].belowBlank);
    EXPECT_EQ(frames[i].changedBeyond, pc::kTextBufferSize);
  }

  // The mode set at the end: screen cleared, standard registers, default colours, the
  // cursor visible at the top left.
  Screen cleared;
  cleared.fill(0x0720);
  ExpectScreen(ScreenOf(rig.m().Text()), cleared, "at the end");
  pc::Crtc mode3;
  mode3.LoadMode3();
  EXPECT_EQ(rig.m().CrtcModel().Reg(pc::kCrtcMaxScanLine), mode3.Reg(pc::kCrtcMaxScanLine));
  EXPECT_EQ(rig.m().CrtcModel().CharHeight(), 16);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaVideoMode], 3);
  pc::Dac defaults;
  defaults.LoadDefault();
  EXPECT_EQ(std::memcmp(rig.m().DacModel().Data(), defaults.Data(), 768), 0);
  EXPECT_TRUE(rig.m().CrtcModel().CursorVisible());
  EXPECT_EQ(CursorOf(rig), (Cursor{1, 1}));
  EXPECT_EQ(rig.m().CrtcModel().CursorLocation(), 0);
}

// --- The wipes ---------------------------------------------------------------------------

// The console's attribute comes from the cell under the cursor at start-up, blink bit
// cleared; an unusual one shows that the wipes use it.
constexpr uint8_t kAttributeUnderCursor = 0x9E;
constexpr uint8_t kConsoleAttribute = 0x1E;

void StartConsole(Rig& rig) {
  const int cell = rig.m().Bda()[pc::kBdaCursorRow] * 80 + rig.m().Bda()[pc::kBdaCursorCol];
  rig.m().Text()[cell * 2 + 1] = kAttributeUnderCursor;
  pc::ConsoleInit();
}

double ElapsedMs(pc::Ticks from, pc::Ticks to) {
  return static_cast<double>(to - from) / pc::kTicksPerMs;
}

// How many leading entries of `order` are done in a frame, and whether nothing else is.
template <size_t N>
int DonePrefix(const std::array<uint8_t, N>& order, const std::function<bool(int)>& done,
               bool& onlyPrefix) {
  int prefix = 0;
  while (prefix < static_cast<int>(N) && done(order[prefix])) ++prefix;
  onlyPrefix = true;
  for (size_t i = prefix; i < N; ++i) {
    if (done(order[i])) onlyPrefix = false;
  }
  return prefix;
}

TEST(RowWipe, ClearsRowsInOrderToSpacesInTheConsoleAttribute) {
  Rig rig;
  const Screen old = Picture();
  const uint16_t blank = kConsoleAttribute << 8 | 0x20;
  std::vector<int> prefixes;
  bool orderKept = true;
  pc::Ticks start = 0, end = 0;
  uint32_t changedBeyond = 0;
  rig.Run([&] {
    StartConsole(rig);
    Show(rig, old);
    FillBeyond(rig, kScreenBytes);
    rig.host.onFrame = [&](const pc::FrameView& v) {
      const Screen s = ScreenOf(v.text);
      auto done = [&](int row) {
        for (int col = 1; col <= 80; ++col) {
          if (s[At(col, row)] != blank) return false;
        }
        return true;
      };
      bool onlyPrefix = false;
      prefixes.push_back(DonePrefix(effects::RowWipeOrder, done, onlyPrefix));
      orderKept = orderKept && onlyPrefix;
    };
    start = rig.host.Now();
    effects::RowWipe();
    end = rig.host.Now();
    rig.host.onFrame = nullptr;
    changedBeyond = FirstChangedBeyond(rig.m().Text(), kScreenBytes);
  });
  EXPECT_DOUBLE_EQ(ElapsedMs(start, end), 25 * 50);
  EXPECT_TRUE(orderKept);
  // At 50 ms a row every prefix from 1 to 24 rows stands on the display for a frame or more.
  for (int n = 1; n < 25; ++n) {
    EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), n), prefixes.end()) << n << " rows";
  }
  EXPECT_TRUE(std::is_sorted(prefixes.begin(), prefixes.end()));
  Screen wiped;
  wiped.fill(blank);
  ExpectScreen(ScreenOf(rig.m().Text()), wiped, "at the end");
  EXPECT_EQ(CursorOf(rig), (Cursor{1, 2}));
  EXPECT_EQ(changedBeyond, pc::kTextBufferSize);
}

struct ColumnWipeCase {
  const char* name;
  void (*transition)();
  const std::array<uint8_t, 80>* order;
  Cursor end;
};

const ColumnWipeCase kColumnWipes[] = {
    {"ColumnWipeWeave", effects::ColumnWipeWeave, &effects::WeaveColumnOrder, {3, 25}},
    {"ColumnWipeInward", effects::ColumnWipeInward, &effects::InwardColumnOrder, {42, 25}},
};

TEST(ColumnWipes, ClearColumns1To79InOrderAndKeepColumn80) {
  for (const ColumnWipeCase& c : kColumnWipes) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const Screen old = Picture();
    const uint16_t blank = kConsoleAttribute << 8;
    bool orderKept = true;
    std::vector<int> prefixes;
    pc::Ticks start = 0, end = 0;
    uint32_t changedBeyond = 0;
    rig.Run([&] {
      StartConsole(rig);
      Show(rig, old);
      FillBeyond(rig, kScreenBytes);
      rig.host.onFrame = [&](const pc::FrameView& v) {
        const Screen s = ScreenOf(v.text);
        // Column 80 counts as done as soon as its turn has come, since it is never written.
        auto cleared = [&](int col) {
          for (int row = 1; row <= 25; ++row) {
            if (s[At(col, row)] != blank) return false;
          }
          return true;
        };
        std::array<uint8_t, 79> written{};
        std::copy_if(c.order->begin(), c.order->end(), written.begin(),
                     [](uint8_t col) { return col != 80; });
        bool onlyPrefix = false;
        prefixes.push_back(DonePrefix(written, cleared, onlyPrefix));
        orderKept = orderKept && onlyPrefix;
      };
      start = rig.host.Now();
      c.transition();
      end = rig.host.Now();
      rig.host.onFrame = nullptr;
      changedBeyond = FirstChangedBeyond(rig.m().Text(), kScreenBytes);
    });
    EXPECT_DOUBLE_EQ(ElapsedMs(start, end), 80 * 5);
    EXPECT_TRUE(orderKept);
    // A frame lasts a little under three 5 ms steps, so each frame shows one to three more
    // columns than the one before (one when column 80's turn falls in between).
    ASSERT_FALSE(prefixes.empty());
    EXPECT_LE(prefixes.front(), 3);
    for (size_t i = 1; i < prefixes.size(); ++i) {
      EXPECT_GE(prefixes[i] - prefixes[i - 1], 1) << "frame " << i;
      EXPECT_LE(prefixes[i] - prefixes[i - 1], 3) << "frame " << i;
    }
    EXPECT_GE(prefixes.back(), 76);
    Screen wiped = old;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 79; ++col) wiped[At(col, row)] = blank;
    }
    ExpectScreen(ScreenOf(rig.m().Text()), wiped, "at the end");
    EXPECT_EQ(CursorOf(rig), c.end);
    EXPECT_EQ(changedBeyond, pc::kTextBufferSize);
  }
}

TEST(ColumnWipes, BreakKeyEndsTheProgramAtTheFirstCharacterWrite) {
  for (const ColumnWipeCase& c : kColumnWipes) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const Screen old = Picture();
    bool returned = false;
    pc::Ticks start = 0;
    const pc::ProgramResult& result = rig.Run([&] {
      StartConsole(rig);
      Show(rig, old);
      rig.m().CtrlBreak();
      start = rig.host.Now();
      c.transition();
      returned = true;
    });
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_FALSE(returned);
    EXPECT_EQ(rig.host.Now(), start);  // no delay ran
    // The first write was due at (1, 1): the break's "^C" stands there instead of a blank.
    EXPECT_EQ(rig.Cell(1, 1), kConsoleAttribute << 8 | '^');
    EXPECT_EQ(rig.Cell(2, 1), kConsoleAttribute << 8 | 'C');
    Screen rest = ScreenOf(rig.m().Text());
    rest[At(1, 1)] = old[At(1, 1)];
    rest[At(2, 1)] = old[At(2, 1)];
    ExpectScreen(rest, old, "the rest of the screen");
  }
}

TEST(ClearColumn, WritesCharacter0DownTheColumnButNeverInColumn80) {
  struct ClearCase {
    int column;
    bool written;
    Cursor end;
  };
  const ClearCase cases[] = {
      {1, true, {2, 25}}, {40, true, {41, 25}}, {79, true, {80, 25}}, {80, false, {80, 25}},
      {0, false, {7, 9}}, {81, false, {7, 9}},  {255, false, {7, 9}},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column));
    Rig rig;
    const Screen old = Picture();
    rig.Run([&] {
      StartConsole(rig);
      Show(rig, old);
      pc::GotoXY(7, 9);
      effects::ClearColumn(static_cast<uint8_t>(c.column));
    });
    Screen expected = old;
    if (c.written) {
      for (int row = 1; row <= 25; ++row) expected[At(c.column, row)] = kConsoleAttribute << 8;
    }
    // A write in column 80 would have wrapped the cursor and scrolled the screen.
    ExpectScreen(ScreenOf(rig.m().Text()), expected, "after the clear");
    EXPECT_EQ(CursorOf(rig), c.end);
  }
}

}  // namespace
