// The keys on their way to the machine: the window's repeats dropped, a quick tap held until
// the machine has seen the key down for a whole frame, everything let go on focus loss.
#include "hosts/realtime/keyqueue.h"

#include <gtest/gtest.h>

#include "console/pc/keys.h"

namespace {

using realtime::KeyEvent;
using realtime::KeyQueue;

const pc::KeyStroke kDown = *pc::KeyByName("Down");
const pc::KeyStroke kEnter = *pc::KeyByName("Enter");

std::string Shown(const std::vector<KeyEvent>& events) {
  std::string s;
  for (const KeyEvent& e : events) s += (e.down ? "+" : "-") + std::to_string(e.key.scan) + " ";
  return s;
}

TEST(KeyQueue, AQuickTapIsHeldForAWholeFrame) {
  KeyQueue q;
  q.Press(kEnter);
  q.Release(kEnter.scan);
  const std::vector<KeyEvent> first = q.Due(10);
  ASSERT_EQ(first.size(), 1u) << Shown(first);
  EXPECT_TRUE(first[0].down);
  EXPECT_TRUE(q.Waiting());
  EXPECT_TRUE(q.Due(11).empty()) << "the frame after the press still sees the key down";
  const std::vector<KeyEvent> later = q.Due(12);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_FALSE(later[0].down);
  EXPECT_EQ(later[0].key.scan, kEnter.scan);
  EXPECT_FALSE(q.Waiting());
}

TEST(KeyQueue, AReleaseHeldBackHoldsBackWhatCameAfterIt) {
  KeyQueue q;
  q.Press(kEnter);
  q.Release(kEnter.scan);
  q.Press(kDown);
  EXPECT_EQ(q.Due(0).size(), 1u);
  const std::vector<KeyEvent> rest = q.Due(2);
  ASSERT_EQ(rest.size(), 2u) << Shown(rest);
  EXPECT_FALSE(rest[0].down);
  EXPECT_TRUE(rest[1].down);
  EXPECT_EQ(rest[1].key.scan, kDown.scan);
}

TEST(KeyQueue, RepeatsAndStrayReleasesAreDropped) {
  KeyQueue q;
  q.Press(kDown);
  q.Press(kDown);
  q.Press(kDown);
  q.Release(kEnter.scan);  // went down before the window had the focus
  EXPECT_EQ(q.Due(0).size(), 1u);
  q.Release(kDown.scan);
  q.Release(kDown.scan);
  EXPECT_EQ(q.Due(5).size(), 1u);
  EXPECT_FALSE(q.Waiting());
}

TEST(KeyQueue, FocusLossLetsGoOfEveryKeyStillDown) {
  KeyQueue q;
  q.Press(kDown);
  q.Press(kEnter);
  EXPECT_EQ(q.Due(0).size(), 2u);
  q.ReleaseAll();
  const std::vector<KeyEvent> released = q.Due(3);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_FALSE(released[0].down);
  EXPECT_FALSE(released[1].down);
  q.ReleaseAll();
  EXPECT_TRUE(q.Due(4).empty()) << "nothing is down any more";
}

}  // namespace
