// The terminal's keyboard: the byte stream from a terminal in raw mode decoded into PC key
// events (legacy escape sequences, the kitty keyboard protocol with its event types, UTF-8
// text) and the terminal's answers to the host's start-up questions; and the hold rule for
// terminals that send no key releases, under which a key counts as held while the terminal's
// own repeats keep arriving, and a quick tap is a tap however soon it follows the last.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/clock.h"
#include "console/pc/devices.h"

namespace terminal {

struct Input {
  enum class Kind : uint8_t {
    kPress,       // a key went down (or a legacy key arrived, which says nothing of its release)
    kRepeat,      // the terminal's own repeat of a held key, reported as such (kitty flag 2)
    kRelease,     // a key went up (kitty flag 2)
    kBreak,       // Ctrl-C: the machine's Ctrl-Break
    kQuit,        // Ctrl-\\: leave at once
    kSuspend,     // Ctrl-Z: suspend, as a full-screen terminal program does
    kKittyFlags,  // answer to the keyboard protocol query; `value` the flags
    kDeviceAttributes,  // answer to the primary device attributes query, the last question
    kModeReport,        // DECRPM: `index` the mode, `value` its state
    kPaletteColour,     // OSC 4 answer: `index` the entry, `value` its RGB
    kCapability,        // XTGETTCAP: `value` 1 when RGB or Tc is there, `index` unused
    kStatusReport,      // answer to a device status request: all that came before it is shown
  };
  Kind kind = Kind::kPress;
  pc::KeyStroke key{};
  // The key came as an escape sequence: under the kitty protocol's event types its release
  // will be reported too. Plain text bytes never are.
  bool escaped = false;
  int index = 0;
  uint32_t value = 0;
  bool operator==(const Input& o) const {
    return kind == o.kind && key.scan == o.key.scan && key.ch == o.key.ch && escaped == o.escaped &&
           index == o.index && value == o.value;
  }
};

// How long a lone Esc byte waits for the rest of a sequence before it is the Esc key.
constexpr pc::Ticks kEscTimeout = pc::Ms(40);

class KeyDecoder {
 public:
  // Decodes `bytes` arriving at `now`; an unfinished sequence at the end is kept for the next
  // call or for Flush.
  void Feed(std::string_view bytes, pc::Ticks now, std::vector<Input>& out);
  // Takes what is left of an unfinished sequence whose time is up: a lone Esc is the Esc key,
  // anything else is dropped.
  void Flush(pc::Ticks now, std::vector<Input>& out);
  // When Flush has something to do, or kForever.
  pc::Ticks Deadline() const { return pending_.empty() ? pc::kForever : since_ + kEscTimeout; }

 private:
  // Decodes one item at the front of `s`; returns the bytes it took, 0 when incomplete.
  size_t DecodeOne(std::string_view s, std::vector<Input>& out);
  std::string pending_;
  pc::Ticks since_ = 0;
};

// One change the hold rule makes to the machine's keyboard: a key goes down (with its
// character, for the BIOS buffer) or up.
struct KeyChange {
  bool down = false;
  pc::KeyStroke key{};
  bool operator==(const KeyChange& o) const {
    return down == o.down && key.scan == o.key.scan && key.ch == o.key.ch;
  }
};

// What the host knows of the program at one of its wake-ups: the machine counts the program's
// waits, and tells whether it read the keyboard port before the one under way.
struct ProgramTurn {
  pc::Ticks ran = 0;      // when the program last had the machine (now, in a key read)
  uint64_t turn = 0;      // the wait under way, counted from the start
  bool readPort = false;  // the program read the keyboard port before this wait
  bool keyRead = false;   // the program waits in a DOS key read
};

// For terminals without release events. A key that arrives again soon after the previous
// arrival of the same key is the terminal's repeat only where the repeats have already
// started: the first repeat comes a typematic delay after the press (never sooner than
// kFirstRepeatMin), so two arrivals close together right after a pause are two taps.
// A tap is down for exactly one look of a program that reads the keyboard port: it goes up at
// the program's first wait after a read of the port that found it down, however late that
// read came for its frame. For a program that does not read the port it is held through the
// next retrace and half a frame beyond. Taps that come faster than that wait their turn, one
// at a time. A repeated key stays down until a little after the last repeat.
class KeyHold {
 public:
  // A press of `key` arriving at `now`, in the program's wait `turn`; the changes due at once
  // are appended to `out`.
  void Press(pc::KeyStroke key, pc::Ticks now, uint64_t turn, std::vector<KeyChange>& out);
  // The changes due by `now`. A tap the port has not yet shown waits for the program that
  // reads the port (one that read it within the last kPortReaderGap), or, for another
  // program, until it has had the machine since the retrace the tap was held for; either
  // way it goes up kTapGrace after the host first found it past its time. The grace counts
  // from what the host saw, not from the tap's time, so a process stalled as a whole (a
  // loaded machine, a stop) does not lose the tap: when it runs again the program gets its
  // turn before the grace runs out.
  void Advance(pc::Ticks now, const ProgramTurn& program, std::vector<KeyChange>& out);
  // Lets go of everything: the key down goes up, waiting taps are dropped.
  void ReleaseAll(std::vector<KeyChange>& out);
  // When Advance has something to do by time alone, or kForever. (A port read that shows the
  // tap ends in a wait of the program, where the host looks again anyway.)
  pc::Ticks Deadline() const { return held_.scan != 0 ? deadline_ : pc::kForever; }
  // While a tap is past its time and waits for the program: when it goes up regardless.
  pc::Ticks GraceDeadline() const {
    if (held_.scan == 0 || repeating_) return pc::kForever;
    return (pastDue_ != pc::kForever ? pastDue_ : deadline_) + kTapGrace;
  }
  // The scan code of the key down, or 0.
  uint8_t Held() const { return held_.scan; }

  // Arrivals of the same key closer than this may be the terminal's repeats.
  static constexpr pc::Ticks kRepeatGap = pc::Ms(120);
  // The shortest and longest typematic delay before the first repeat (a PC's shortest is
  // 250 ms, the desktops' usual ones 500-660 ms).
  static constexpr pc::Ticks kFirstRepeatMin = pc::Ms(200);
  static constexpr pc::Ticks kFirstRepeatMax = pc::Ms(2000);
  // Taps waiting for their frame, at most: as many as the BIOS buffer holds.
  static constexpr size_t kMaxWaiting = 15;
  // How long a tap may stay down past its time while the program does not come back.
  static constexpr pc::Ticks kTapGrace = pc::Ms(100);
  // A program that read the keyboard port this recently reads it still.
  static constexpr pc::Ticks kPortReaderGap = 2 * pc::kTicksPerFrame;

 private:
  void Down(pc::KeyStroke key, pc::Ticks now, uint64_t turn, std::vector<KeyChange>& out);
  pc::KeyStroke held_{};
  bool repeating_ = false;
  pc::Ticks deadline_ = pc::kForever;
  pc::Ticks read_ = 0;                     // a tap: the retrace at which the program is to see it
  pc::Ticks pastDue_ = pc::kForever;       // a tap: when the host first found it past its time
  uint64_t downTurn_ = 0;                  // a tap: the program's wait in which it went down
  pc::Ticks lastPortRead_ = pc::kForever;  // when a wait last followed a read of the port
  std::deque<pc::KeyStroke> waiting_;
  uint8_t lastScan_ = 0;
  pc::Ticks lastTime_ = 0;
  pc::Ticks gapBefore_ = pc::kForever;  // between the last arrival and the one before it
  bool lastWasRepeat_ = false;
};

}  // namespace terminal
