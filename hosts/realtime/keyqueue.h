// The keys on their way from a live host to the machine, and the tap rule. The host's own
// auto-repeat is dropped (the virtual keyboard repeats a held key by itself, at the rate the
// program set), every key still down can be let go at once when the host loses the keyboard,
// and a key reaches the machine only at a retrace start, one event at a time, so that the
// run's keys can be written down as whole frames and replayed to the same state.
//
// The tap rule: a press and release that arrive close together (within a frame, or together
// after the host was held up) would leave only the release in the keyboard port's latch, and
// a program that reads the port once a frame would miss the key or, held too long, see it
// twice. A tap is therefore down for exactly one look of a program that reads the port: its
// release goes in at the first retrace start after the program's first wait that follows a
// read of the port made while the key was down, however late in real time that came. For a
// program that does not read the port (a DOS key read, a fade) the key is down through one
// retrace; and a tap the program never looks at goes up after kTapGraceFrames.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "console/pc/devices.h"
#include "script/script.h"

namespace realtime {

// A release that comes this soon after its press, as the host saw them, ends a tap: it may go
// in at the first retrace after the program's look, however the host's own delays (a loaded
// machine, a window system that hands over the two events apart) spread the two.
constexpr pc::Ticks kTapTicks = 2 * pc::kTicksPerFrame;
// A tap the program does not look at goes up this many frames after it went down.
constexpr int64_t kTapGraceFrames = 7;
// A program that read the keyboard port within this many frames reads it still.
constexpr int64_t kPortReaderFrames = 2;

// The one key event type, the key scripts' (script/script.h).
using KeyEvent = script::KeyEvent;

class KeyQueue {
 public:
  // A key goes down at the machine's time `came`; a key that is down already (the host's own
  // repeat) is ignored, unless `typedAgain` (a host that sees no releases, whose repeats the
  // machine takes as typed keys).
  void Press(pc::KeyStroke key, pc::Ticks came, bool typedAgain = false);
  // A key goes up; a key that is not down (one pressed before the host had the focus, or
  // one the host kept for itself) is ignored.
  void Release(uint8_t scan, pc::Ticks came);
  // Ctrl-Break.
  void Break(pc::Ticks came);
  void ReleaseAll(pc::Ticks came);
  // The program begins its wait number `turn` at `now`; `readPort` says it read the
  // keyboard port since its previous wait.
  void NoteWait(pc::Ticks now, uint64_t turn, bool readPort);
  // The next event the machine takes at `now`, a retrace start, in the program's wait
  // `turn`; it leaves the queue. Nothing when the queue is empty or the first event is a
  // release the tap rule holds back (everything behind it waits too).
  std::optional<KeyEvent> Take(pc::Ticks now, uint64_t turn);
  // Whether events are waiting to go in, and whether a Ctrl-Break is among them.
  bool Waiting() const { return !queue_.empty(); }
  bool BreakWaiting() const;

 private:
  struct Down {
    uint8_t scan = 0;
    int64_t frame = 0;    // the frame at whose start it went in
    uint64_t turn = 0;    // the program's wait it went in during
    bool looked = false;  // the program has read the port with it down and waited since
  };
  bool MayRelease(const Down& d, pc::Ticks now) const;

  std::vector<KeyEvent> queue_;
  // The keys down as the host reported them, with when each came.
  std::vector<std::pair<uint8_t, pc::Ticks>> down_;
  std::vector<Down> machineDown_;  // keys the machine has been given down
  pc::Ticks lastPortWait_ = -1;    // when the program last waited after a port read
};

}  // namespace realtime
