// The lightbar menu: the selection decision as a table, the items on the heap, and whole
// runs driven by key scripts, checked to the cell.
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/pc/keys.h"
#include "console/pc/runtime.h"
#include "console/screen.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

constexpr uint8_t kUp = 72, kLeft = 75, kRight = 77, kDown = 80;
constexpr uint16_t kBackground = 0x022E;  // '.' in green on black
const std::string kTexts[3] = {" news ", " articles ", " quit "};

uint8_t HighlightOf(int i) {
  return static_cast<uint8_t>(0x70 + i);
}
uint8_t NormalOf(int i) {
  return static_cast<uint8_t>(0x10 + i);
}
uint8_t ColumnOf(int i) {
  return static_cast<uint8_t>(8 + 2 * i);
}
uint8_t RowOf(int i) {
  return static_cast<uint8_t>(4 + i);
}

// A run that never ends would wait for keys the script does not have and stop the program;
// a run that somehow keeps the clock going is stopped here.
void Guard(Rig& rig) {
  rig.host.onFrame = [frames = 0](const pc::FrameView&) mutable {
    if (++frames > 10'000) throw pc::HostStop{99};
  };
}

// The screen the Shell would leave, every cell a green dot, and the first `count` of three
// items, each with attributes of its own, on a menu begun with 3.
void BuildMenu(int count = 3) {
  console::FillWords(0, 2000, kBackground);
  menu::MenuBegin(3);
  for (int i = 1; i <= count; ++i) {
    menu::MenuAdd(kTexts[i - 1], HighlightOf(i), NormalOf(i), ColumnOf(i), RowOf(i));
  }
}

// Which of the first `count` items is drawn highlighted: 0 when none is, -1 when an item is
// drawn wrongly (a wrong character or attribute, or a cell beside it touched).
int Highlighted(const Rig& rig, int count = 3) {
  int found = 0;
  for (int i = 1; i <= count; ++i) {
    const std::string& text = kTexts[i - 1];
    const int len = static_cast<int>(text.size());
    const uint8_t attr = rig.Attr(ColumnOf(i), RowOf(i));
    if (attr != HighlightOf(i) && attr != NormalOf(i)) return -1;
    for (int c = 0; c < len; ++c) {
      if (rig.Char(ColumnOf(i) + c, RowOf(i)) != static_cast<uint8_t>(text[c])) return -1;
      if (rig.Attr(ColumnOf(i) + c, RowOf(i)) != attr) return -1;
    }
    if (rig.Cell(ColumnOf(i) - 1, RowOf(i)) != kBackground) return -1;
    if (rig.Cell(ColumnOf(i) + len, RowOf(i)) != kBackground) return -1;
    if (attr == HighlightOf(i)) {
      if (found != 0) return -1;
      found = i;
    }
  }
  return found;
}

// Every cell that is not one of the first `count` items still shows the background.
bool RestUntouched(const Rig& rig, int count = 3) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool item = false;
      for (int i = 1; i <= count; ++i) {
        item |= row == RowOf(i) && col >= ColumnOf(i) &&
                col < ColumnOf(i) + static_cast<int>(kTexts[i - 1].size());
      }
      if (!item && rig.Cell(col, row) != kBackground) return false;
    }
  }
  return true;
}

TEST(MenuNextSelection, MovesWithWrapAroundAndIgnoresOtherCodes) {
  struct Case {
    uint8_t selection, count, code;
    bool reversed;
    uint8_t next;
  };
  const Case cases[] = {
      {1, 3, kDown, false, 2},
      {3, 3, kDown, false, 1},
      {3, 3, kRight, false, 1},
      {2, 3, kUp, false, 1},
      {1, 3, kUp, false, 3},
      {1, 3, kLeft, false, 3},
      {3, 3, kUp, true, 1},
      {3, 3, kLeft, true, 1},
      {1, 3, kDown, true, 3},
      {1, 3, kRight, true, 3},
      {2, 3, kDown, true, 1},
      {2, 3, kUp, true, 3},
      {1, 1, kUp, false, 1},
      {1, 1, kDown, false, 1},
      {1, 1, kLeft, true, 1},
      {1, 1, kRight, true, 1},
      {255, 255, kDown, false, 1},
      {1, 255, kUp, false, 255},
      // PgUp, PgDn, Home, End, F1, F10 and the scan codes of Enter and Esc move nothing.
      {2, 3, 73, false, 2},
      {2, 3, 81, false, 2},
      {2, 3, 71, true, 2},
      {2, 3, 79, false, 2},
      {2, 3, 59, false, 2},
      {2, 3, 68, true, 2},
      {2, 3, 28, false, 2},
      {2, 3, 1, false, 2},
      // Nothing to move over.
      {1, 0, kDown, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu::NextSelection(c.selection, c.count, c.code, c.reversed), c.next)
        << "selection " << int(c.selection) << " of " << int(c.count) << ", code " << int(c.code)
        << (c.reversed ? ", reversed" : "");
  }
}

TEST(MenuRun, FollowsTheKeysWithWrapAroundBothWays) {
  struct Case {
    const char* name;
    bool reversed;
    uint8_t start;
    const char* script;
    const char* seen;  // the highlighted item at each dump
    uint8_t result;
    uint8_t left;  // the item left highlighted
  };
  const Case cases[] = {
      {"down wraps to 1", false, 3, "dump s\ntap Down\ndump s\ntap Enter", "3 1 ", 1, 1},
      {"up wraps to 3", false, 1, "dump s\ntap Up\ndump s\ntap Enter", "1 3 ", 3, 3},
      {"right and left", false, 2,
       "tap Right\ndump s\ntap Left\ndump s\ntap Left\ndump s\ntap Enter", "3 2 1 ", 1, 1},
      {"reversed up wraps to 1", true, 3, "dump s\ntap Up\ndump s\ntap Enter", "3 1 ", 1, 1},
      {"reversed down wraps to 3", true, 1, "tap Down\ndump s\ntap Enter", "3 ", 3, 3},
      {"reversed left and right", true, 2,
       "tap Left\ndump s\ntap Right\ndump s\ntap Right\ndump s\ntap Enter", "3 2 1 ", 1, 1},
      {"esc gives the count", false, 1, "tap Esc", "", 3, 1},
      {"esc after moving", false, 1, "tap Down\ntap Esc", "", 3, 2},
      {"ignored keys", false, 2,
       "tap a\ntap Z\ntap 5\ntap F1\ntap F10\ntap F12\ntap PgUp\ntap PgDn\ntap Home\ntap End\n"
       "tap Space\ntap Tab\ntap Insert\ndump s\ntap Enter",
       "2 ", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu::ResetMenu();
    Rig rig;
    Guard(rig);
    std::string seen;
    rig.host.onDump = [&](const std::string&, pc::Machine&) {
      seen += std::to_string(Highlighted(rig)) + " ";
    };
    rig.host.Load(std::string("wait-input\n") + c.script);
    uint8_t result = 0;
    int left = -2;
    bool rest = false;
    const auto& r = rig.Run([&] {
      BuildMenu();
      result = c.reversed ? menu::MenuRunReversed(c.start) : menu::MenuRun(c.start);
      left = Highlighted(rig);
      rest = RestUntouched(rig);
      menu::MenuEnd();
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(rest) << "a cell outside the items changed";
  }
}

TEST(MenuRun, OneItemStaysSelected) {
  for (const char* end : {"Enter", "Esc"}) {
    SCOPED_TRACE(end);
    menu::ResetMenu();
    Rig rig;
    Guard(rig);
    rig.host.Load(std::string("wait-input\ntap Up\ntap Down\ntap Left\ntap Right\ntap ") + end);
    uint8_t result = 0;
    int left = -2;
    ASSERT_TRUE(rig.Run([&] {
                     BuildMenu(0);
                     menu::MenuBegin(1);
                     menu::MenuAdd(kTexts[0], HighlightOf(1), NormalOf(1), ColumnOf(1), RowOf(1));
                     result = menu::MenuRun(1);
                     left = Highlighted(rig, 1);
                     menu::MenuEnd();
                   })
                    .ended);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(left, 1);
  }
}

// Keys typed while the background was drawn, and keys waiting behind the Enter that ends
// the run, act on nothing and are gone when the run returns.
TEST(MenuRun, DiscardsKeysBeforeTheRunAndBehindTheEnd) {
  menu::ResetMenu();
  Rig rig;
  Guard(rig);
  const pc::KeyStroke down = *pc::KeyByName("Down");
  const pc::KeyStroke enter = *pc::KeyByName("Enter");
  const pc::KeyStroke letter = *pc::KeyByName("x");
  // While the program waits for its first key, Enter, Down and a letter arrive at once.
  rig.host.onDump = [&](const std::string&, pc::Machine& m) {
    for (const pc::KeyStroke& k : {enter, down, letter}) {
      m.KeyDown(k);
      m.KeyUp(k.scan);
    }
  };
  rig.host.Load("wait-input\ndump burst\nrelease x");
  uint8_t result = 0;
  int queuedAfter = -1;
  ASSERT_TRUE(rig.Run([&] {
                   BuildMenu();
                   for (int i = 0; i < 2; ++i) {
                     rig.m().KeyDown(down);
                     rig.m().KeyUp(down.scan);
                   }
                   rig.m().KeyDown(enter);
                   rig.m().KeyUp(enter.scan);
                   result = menu::MenuRun(1);
                   queuedAfter = rig.m().KeysQueued();
                   menu::MenuEnd();
                 })
                  .ended);
  EXPECT_EQ(result, 1) << "the Downs typed before the run moved the selection";
  EXPECT_EQ(queuedAfter, 0);
  EXPECT_TRUE(rig.host.ScriptDone()) << "the Enter typed before the run ended it";
}

TEST(MenuItems, TextIsCutTo70AndAddsPastTheCountAreIgnored) {
  menu::ResetMenu();
  Rig rig;
  Guard(rig);
  rig.host.Load("wait-input\ntap Enter");
  const std::string longText = std::string(70, 'L') + "TAIL!";
  int used = -1;
  uint8_t added = 0, storedLength = 0;
  std::string stored;
  bool neighbourIntact = false;
  ASSERT_TRUE(rig.Run([&] {
                   console::FillWords(0, 2000, kBackground);
                   menu::MenuBegin(3);
                   // The block the heap hands out next lies right behind the items.
                   auto* neighbour = static_cast<uint8_t*>(pc::GetMem(400));
                   std::fill_n(neighbour, 400, 0xA5);
                   menu::MenuAdd(longText, 0x4E, 0x07, 1, 3);
                   menu::MenuAdd("two", 0x4E, 0x07, 1, 4);
                   menu::MenuAdd("three", 0x4E, 0x07, 1, 5);
                   menu::MenuAdd("fourth", 0x4E, 0x07, 1, 6);
                   neighbourIntact =
                       std::all_of(neighbour, neighbour + 400, [](uint8_t b) { return b == 0xA5; });
                   pc::FreeMem(neighbour, 400);
                   added = menu::MenuAdded();
                   storedLength = menu::MenuItems()[0].Text[0];
                   stored = menu::ItemText(menu::MenuItems()[0]).Str();
                   menu::MenuRun(1);
                   used = static_cast<int>(pc::HeapUsed());
                   menu::MenuEnd();
                 })
                  .ended);
  EXPECT_EQ(storedLength, 70);
  EXPECT_EQ(stored, std::string(70, 'L'));
  EXPECT_TRUE(neighbourIntact) << "an add wrote past the items";
  EXPECT_EQ(added, 4);
  EXPECT_EQ(menu::MenuCount(), 3) << "the count outlives MenuEnd";
  EXPECT_GT(used, 0);
  for (int col = 1; col <= 70; ++col) {
    ASSERT_EQ(rig.Cell(col, 3), 0x4E00 | 'L') << "column " << col;
  }
  EXPECT_EQ(rig.Cell(71, 3), kBackground) << "drawn past 70 characters";
  EXPECT_EQ(rig.RowText(5).substr(0, 5), "three");
  EXPECT_EQ(rig.RowText(6), std::string(80, '.')) << "the fourth item was drawn";
}

TEST(MenuItems, TheHeapHoldsTheItemsUntilMenuEnd) {
  menu::ResetMenu();
  Rig rig;
  uint32_t before = 0, during = 0, after = 0, again = 0;
  ASSERT_TRUE(rig.Run([&] {
                   void* other = pc::GetMem(40);  // something the Shell already holds
                   before = pc::HeapUsed();
                   menu::MenuBegin(5);
                   during = pc::HeapUsed();
                   menu::MenuEnd();
                   after = pc::HeapUsed();
                   menu::MenuEnd();  // no menu: nothing to give back
                   menu::MenuBegin(2);
                   menu::MenuBegin(4);  // the first block is given back, not lost
                   menu::MenuEnd();
                   again = pc::HeapUsed();
                   pc::FreeMem(other, 40);
                 })
                  .ended);
  const uint32_t granule = pc::Heap::kGranule;
  EXPECT_EQ(during - before, (5 * sizeof(menu::MenuItem) + granule - 1) / granule * granule);
  EXPECT_EQ(after, before);
  EXPECT_EQ(again, before);
}

TEST(MenuItems, NoRoomForTheItemsEndsWith203) {
  menu::ResetMenu();
  pc::MachineSettings s;
  s.heapSize = 100;
  Rig rig(s);
  EXPECT_EQ(rig.Run([] { menu::MenuBegin(20); }).errorCode, 203);
  menu::ResetMenu();
}

// Runs the Shell never makes: nothing outside the items is touched, and an empty menu does
// not wait for a key.
TEST(MenuRun, RunsWithoutAFullMenu) {
  struct Case {
    const char* name;
    int begun;  // -1: the menu was already ended
    int added;
    uint8_t start;
    const char* script;
    uint8_t result;
    int left;
  };
  const Case cases[] = {
      {"count 0", 0, 0, 1, "", 0, 0},
      {"nothing added", 3, 0, 1, "", 0, 0},
      {"after MenuEnd", -1, 3, 1, "", 0, 0},
      {"two of three, wraps over the two", 3, 2, 2, "wait-input\ntap Down\ntap Enter", 1, 1},
      {"two of three, up wraps to 2", 3, 2, 1, "wait-input\ntap Up\ntap Enter", 2, 2},
      {"two of three, esc gives the count", 3, 2, 1, "wait-input\ntap Esc", 3, 1},
      {"start 0 taken as 1", 3, 3, 0, "wait-input\ntap Enter", 1, 1},
      {"start past the count taken as 1", 3, 3, 9, "wait-input\ntap Enter", 1, 1},
      {"start past the added items taken as 1", 3, 2, 3, "wait-input\ntap Enter", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu::ResetMenu();
    Rig rig;
    Guard(rig);
    rig.host.Load(c.script);
    uint8_t result = 99;
    int left = -2;
    bool rest = false;
    int64_t frames = -1;
    ASSERT_TRUE(rig.Run([&] {
                     console::FillWords(0, 2000, kBackground);
                     menu::MenuBegin(static_cast<uint8_t>(c.begun < 0 ? 3 : c.begun));
                     for (int i = 1; i <= c.added; ++i) {
                       menu::MenuAdd(kTexts[i - 1], HighlightOf(i), NormalOf(i), ColumnOf(i),
                                     RowOf(i));
                     }
                     if (c.begun < 0) menu::MenuEnd();
                     const int64_t start = rig.Frame();
                     result = menu::MenuRun(c.start);
                     frames = rig.Frame() - start;
                     left = Highlighted(rig, c.added);
                     rest = RestUntouched(rig, c.added);
                     menu::MenuEnd();
                   })
                    .ended);
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(frames, 0) << "waited for a key";
      EXPECT_TRUE(RestUntouched(rig, 0)) << "drew without items";
    } else {
      EXPECT_EQ(left, c.left);
      EXPECT_TRUE(rest);
    }
  }
}

}  // namespace
