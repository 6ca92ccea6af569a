// The keys on their way to the machine: the host's repeats dropped, everything let go on
// focus loss, and the tap rule: a tap is down for one look of a program that reads the
// keyboard port, through one retrace for one that does not, and goes up after a grace when
// the program never looks.
#include "hosts/realtime/keyqueue.h"

#include <gtest/gtest.h>

#include <string>

#include "console/pc/keys.h"

namespace {

using realtime::KeyEvent;
using realtime::KeyQueue;

const pc::KeyStroke kDown = *pc::KeyByName("Down");
const pc::KeyStroke kEnter = *pc::KeyByName("Enter");

constexpr pc::Ticks Frame(int64_t n) {
  return pc::FrameStart(n);
}

// The program as the queue sees it: its waits, numbered, and whether it read the port
// before each.
struct Program {
  uint64_t turn = 0;
  void Wait(KeyQueue& q, pc::Ticks at, bool readPort) { q.NoteWait(at, ++turn, readPort); }
};

TEST(KeyQueue, ATapIsDownForOneLookOfAProgramThatReadsThePort) {
  // The frame at whose start the program (reading the port once a frame) first reads it
  // after the press, and whether it reads at the retrace start or late in the frame.
  for (const pc::Ticks lateInFrame :
       {pc::Ticks{0}, pc::kRetraceTicks, pc::kTicksPerFrame * 9 / 10}) {
    KeyQueue q;
    Program p;
    p.Wait(q, Frame(9) + lateInFrame, true);  // a port reader
    q.Press(kDown, 0);
    q.Release(kDown.scan, 0);  // both at once: a quick tap, or a host held up
    const auto press = q.Take(Frame(10), p.turn);
    ASSERT_TRUE(press.has_value());
    EXPECT_EQ(press->kind, KeyEvent::Kind::kPress);
    EXPECT_FALSE(q.Take(Frame(10), p.turn)) << "not in the frame it went down in";
    p.Wait(q, Frame(10) + lateInFrame + 1, false);  // a wait that follows no read
    EXPECT_FALSE(q.Take(Frame(11), p.turn)) << "nor before the program has looked";
    p.Wait(q, Frame(11) + lateInFrame, true);  // it read the port, with the key down
    const pc::Ticks next = lateInFrame == 0 ? Frame(11) : Frame(12);
    const auto release = q.Take(next, p.turn);
    ASSERT_TRUE(release.has_value()) << "late " << lateInFrame;
    EXPECT_EQ(release->kind, KeyEvent::Kind::kRelease);
    EXPECT_FALSE(q.Waiting());
  }
}

TEST(KeyQueue, TheWaitInWhichTheKeyWentDownIsNoLook) {
  KeyQueue q;
  Program p;
  p.Wait(q, Frame(10), true);
  q.Press(kDown, 0);
  q.Release(kDown.scan, 0);
  ASSERT_TRUE(q.Take(Frame(10), p.turn));
  q.NoteWait(Frame(10), p.turn, true);  // the same wait, seen again
  EXPECT_FALSE(q.Take(Frame(11), p.turn));
}

TEST(KeyQueue, AProgramThatDoesNotReadThePortHasTheKeyDownThroughOneRetrace) {
  KeyQueue q;
  Program p;
  p.Wait(q, Frame(1), true);
  p.Wait(q, Frame(5), false);  // it stopped reading the port three frames ago
  q.Press(kEnter, 0);
  q.Release(kEnter.scan, 0);
  ASSERT_TRUE(q.Take(Frame(5), p.turn));
  EXPECT_FALSE(q.Take(Frame(5), p.turn));
  const auto release = q.Take(Frame(6), p.turn);
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->kind, KeyEvent::Kind::kRelease);
}

// A program that read the port and then sits in one long wait never looks at the tap again.
TEST(KeyQueue, ATapThePortReaderNeverLooksAtGoesUpAfterTheGrace) {
  KeyQueue q;
  Program p;
  p.Wait(q, Frame(20), true);
  q.Press(kDown, 0);
  q.Release(kDown.scan, 0);
  ASSERT_TRUE(q.Take(Frame(20), p.turn));
  for (int64_t f = 21; f < 20 + realtime::kTapGraceFrames; ++f) {
    q.NoteWait(Frame(f), p.turn, true);  // the same wait, going on
    EXPECT_FALSE(q.Take(Frame(f), p.turn)) << "frame " << f;
  }
  EXPECT_TRUE(q.Take(Frame(20 + realtime::kTapGraceFrames), p.turn));
}

TEST(KeyQueue, EventsBehindAHeldReleaseWaitInOrder) {
  KeyQueue q;
  Program p;
  p.Wait(q, Frame(1), true);
  q.Press(kDown, 0);
  q.Release(kDown.scan, 0);
  q.Press(kEnter, 0);
  q.Break(0);
  ASSERT_EQ(q.Take(Frame(2), p.turn)->key.scan, kDown.scan);
  EXPECT_FALSE(q.Take(Frame(2), p.turn)) << "the press behind the held release waits";
  p.Wait(q, Frame(3), true);
  EXPECT_EQ(q.Take(Frame(3), p.turn)->kind, KeyEvent::Kind::kRelease);
  const auto enter = q.Take(Frame(3), p.turn);
  ASSERT_TRUE(enter.has_value()) << "and goes in at the same retrace, one event a wait";
  EXPECT_EQ(enter->key.scan, kEnter.scan);
  EXPECT_EQ(q.Take(Frame(3), p.turn)->kind, KeyEvent::Kind::kBreak);
  EXPECT_FALSE(q.Waiting());
}

TEST(KeyQueue, AKeyGoesInNoSoonerThanItCame) {
  KeyQueue q;
  q.Press(kDown, Frame(8) + 5);
  EXPECT_FALSE(q.Take(Frame(8), 1)) << "the machine stands behind the real clock, catching up";
  EXPECT_TRUE(q.Take(Frame(9), 1));
}

// A release the host saw soon after its press ends a tap, however the two came apart; one
// that came later is a key held until then.
TEST(KeyQueue, AReleaseSoonAfterItsPressEndsATap) {
  for (const pc::Ticks gap : {pc::Ticks{0}, pc::Frames(1) + 5, realtime::kTapTicks - 1,
                              realtime::kTapTicks, pc::Frames(5)}) {
    KeyQueue q;
    Program p;
    p.Wait(q, Frame(9), true);
    q.Press(kDown, Frame(10) - 7);
    q.Release(kDown.scan, Frame(10) - 7 + gap);
    ASSERT_TRUE(q.Take(Frame(10), p.turn));
    p.Wait(q, Frame(11), true);  // the program's look
    const bool tap = gap < realtime::kTapTicks;
    EXPECT_EQ(q.Take(Frame(11), p.turn).has_value(), tap) << "gap " << gap;
    if (!tap) {
      const int64_t upIn = pc::FrameAt(Frame(10) - 7 + gap) + 1;
      for (int64_t f = 12; f < upIn; ++f) EXPECT_FALSE(q.Take(Frame(f), p.turn)) << f;
      EXPECT_TRUE(q.Take(Frame(upIn), p.turn)) << "gap " << gap;
    }
  }
}

TEST(KeyQueue, TheHostsRepeatsAndStrayReleasesAreDropped) {
  KeyQueue q;
  q.Release(kDown.scan, 0);  // pressed before the host had the keyboard
  q.Press(kDown, 0);
  q.Press(kDown, 0);
  q.Press(kDown, 0);
  ASSERT_TRUE(q.Take(Frame(1), 1));
  EXPECT_FALSE(q.Take(Frame(2), 1)) << "the repeats are not presses";
  q.Press(kEnter, 0);
  q.ReleaseAll(0);
  EXPECT_EQ(q.Take(Frame(3), 2)->kind, KeyEvent::Kind::kPress);
  int releases = 0;
  for (int64_t f = 4; f < 20 && q.Waiting(); ++f) {
    if (auto e = q.Take(Frame(f), 2)) releases += e->kind == KeyEvent::Kind::kRelease;
  }
  EXPECT_EQ(releases, 2) << "both keys let go on focus loss";
}

}  // namespace
