// The word copy under the slides and scrolls, and the constant orders of the wipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/pc/hardware.h"
#include "effects/transitions.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

// Offsets and count are in bytes, odd ones included. They are 16 bits wide, so they can point past
// the 32768-byte text buffer.
struct MoveCase {
  const char* name;
  uint16_t source;
  uint16_t destination;
  uint16_t count;
};

// What the copy must give: the overlap-safe move of the part of both ranges that lies inside
// the text buffer, everything else as it was.
std::vector<uint8_t> ExpectedMove(std::vector<uint8_t> buffer, const MoveCase& c) {
  const uint32_t highest = std::max(c.source, c.destination);
  // This test must come before the subtraction below, which is unsigned: with an offset of 40000
  // it would wrap to a huge length.
  if (highest >= pc::kTextBufferSize) return buffer;
  // The range that starts higher reaches the end first and limits both. Source 32700, destination
  // 100 and count 1000 leave 32768 - 32700 = 68 bytes.
  const uint32_t length = std::min<uint32_t>(c.count, pc::kTextBufferSize - highest);
  std::memmove(buffer.data() + c.destination, buffer.data() + c.source, length);
  return buffer;
}

TEST(MoveWords, CopiesAsAnOverlapSafeMoveInsideTheBuffer) {
  // Overlaps come in both directions because each needs its own copying order: going upwards by
  // one byte, a plain forward copy would repeat the first byte. Odd counts leave one byte over
  // after the whole words.
  const MoveCase cases[] = {
      {"apart, even", 0, 4000, 160},
      {"apart, odd", 4001, 10, 77},
      {"down by one byte, even", 101, 100, 50},
      {"down by one byte, odd", 101, 100, 51},
      {"up by one byte, even", 100, 101, 50},
      {"up by one byte, odd", 100, 101, 51},
      {"down by one cell, a row", 2, 0, 158},
      {"up by one cell, a row", 0, 2, 158},
      {"down by one row, a screen", 160, 0, 3840},
      {"up by one row, a screen", 0, 160, 3840},
      {"up by three bytes, odd", 1000, 1003, 301},
      {"down by three bytes, odd", 1003, 1000, 301},
      {"count 0", 10, 20, 0},
      {"count 1 upwards", 10, 11, 1},
      {"count 1 downwards", 11, 10, 1},
      {"count 2 upwards by one byte", 10, 11, 2},
      {"source equals destination", 500, 500, 999},
      {"source runs past the end", 32700, 100, 1000},
      {"destination runs past the end", 0, 32760, 100},
      {"overlapping at the end, upwards", 32000, 32001, 2000},
      {"overlapping at the end, downwards", 32701, 32700, 2000},
      {"source past the end", 40000, 0, 10},
      {"destination past the end", 0, 0x8000, 10},
      {"the largest count", 0, 2, 0xFFFF},
      {"the largest offsets", 0xFFFF, 0xFFFE, 0xFFFF},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    uint8_t* text = rig.m().Text();
    for (uint32_t i = 0; i < pc::kTextBufferSize; ++i) {
      // Neighbouring bytes differ, and the i / 251 term keeps the pattern from repeating every 256
      // bytes, so a copy from a wrong offset shows.
      text[i] = static_cast<uint8_t>(i * 7 + i / 251 + 3);
    }
    const std::vector<uint8_t> before(text, text + pc::kTextBufferSize);
    const std::vector<uint8_t> expected = ExpectedMove(before, c);
    effects::MoveWords(c.source, c.destination, c.count);
    const std::vector<uint8_t> after(text, text + pc::kTextBufferSize);
    // The whole buffer is compared, so a stray write outside the destination is found too. ASSERT
    // stops at the first wrong byte instead of reporting thousands.
    for (uint32_t i = 0; i < pc::kTextBufferSize; ++i) {
      ASSERT_EQ(after[i], expected[i]) << "byte " << i;
    }
  }
}

// A copy whose source runs off the end of the buffer stops there: the destination takes
// none of the open-bus bytes that lie beyond it.
TEST(MoveWords, StopsAtTheEndOfTheBuffer) {
  Rig rig;
  uint8_t* text = rig.m().Text();
  std::memset(text, 0x11, pc::kTextBufferSize);
  for (int i = 0; i < 8; ++i) text[pc::kTextBufferSize - 8 + i] = static_cast<uint8_t>(i + 1);
  // Of the 64 bytes asked for only 8 lie inside the buffer. They hold 1 to 8, which cannot be
  // confused with the 0x11 that bytes 108 to 163 must keep.
  effects::MoveWords(pc::kTextBufferSize - 8, 100, 64);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(text[100 + i], i + 1) << "byte " << 100 + i;
  for (int i = 8; i < 64; ++i) EXPECT_EQ(text[100 + i], 0x11) << "byte " << 100 + i;
}

// Counts from `first` towards `last`, with `last` included when a step lands on it; the sign of
// `step` chooses the direction. It must not be 0, or the loop may never end. Sequence(24, 2, -2)
// gives the 12 values 24, 22, ... 2.
std::vector<uint8_t> Sequence(int first, int last, int step) {
  std::vector<uint8_t> s;
  for (int v = first; step > 0 ? v <= last : v >= last; v += step)
    s.push_back(static_cast<uint8_t>(v));
  return s;
}

TEST(WipeOrders, FollowTheirRules) {
  // Odd rows downwards, then even rows back up: 13 + 12 entries, each of the 25 rows once.
  // Comparing vectors checks the length of the order as well.
  std::vector<uint8_t> rows = Sequence(1, 25, 2);
  for (uint8_t r : Sequence(24, 2, -2)) rows.push_back(r);
  EXPECT_EQ(std::vector<uint8_t>(effects::RowWipeOrder.begin(), effects::RowWipeOrder.end()), rows);

  // The same rule across 80 columns: 1, 3, ... 79, then 80, 78, ... 2.
  std::vector<uint8_t> weave = Sequence(1, 79, 2);
  for (uint8_t c : Sequence(80, 2, -2)) weave.push_back(c);
  EXPECT_EQ(
      std::vector<uint8_t>(effects::WeaveColumnOrder.begin(), effects::WeaveColumnOrder.end()),
      weave);

  std::vector<uint8_t> inward;
  // Each step adds a pair from the two edges: k = 1 gives 1 and 80, and k = 40 gives 40 and 41, so
  // the order ends in the middle after 80 entries.
  for (int k = 1; k <= 40; ++k) {
    inward.push_back(static_cast<uint8_t>(k));
    inward.push_back(static_cast<uint8_t>(81 - k));
  }
  EXPECT_EQ(
      std::vector<uint8_t>(effects::InwardColumnOrder.begin(), effects::InwardColumnOrder.end()),
      inward);
}

}  // namespace
