// The terminal's keyboard: the byte stream from a terminal in raw mode decoded into PC key
// events (legacy escape sequences, the kitty keyboard protocol with its event types, UTF-8
// text) and the terminal's answers to the host's start-up questions; and the hold rule for
// terminals that send no key releases, under which a key counts as held while the terminal's
// own repeats keep arriving.
#pragma once

#include <cstdint>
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
    kKittyFlags,  // answer to the keyboard protocol query; `value` the flags
    kDeviceAttributes,  // answer to the primary device attributes query, the last question
    kModeReport,        // DECRPM: `index` the mode, `value` its state
    kPaletteColour,     // OSC 4 answer: `index` the entry, `value` its RGB
    kCapability,        // XTGETTCAP: `value` 1 when RGB or Tc is there, `index` unused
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

// For terminals without release events: a key is held from its press until a little after
// the last of the terminal's repeats, so a tap moves the program once and a held key moves it
// on every frame once the terminal starts repeating.
class KeyHold {
 public:
  // A press of `scan` at `now`. Returns the scan code of another held key to release first,
  // or 0.
  uint8_t Press(uint8_t scan, pc::Ticks now);
  // The held key whose release is due at `now` (and forgets it), or 0.
  uint8_t ReleaseDue(pc::Ticks now);
  // The held key, forgotten, or 0.
  uint8_t ReleaseAll();
  pc::Ticks Deadline() const { return held_ != 0 ? deadline_ : pc::kForever; }
  uint8_t Held() const { return held_; }

  // Presses of the same key closer than this are the terminal's repeats.
  static constexpr pc::Ticks kRepeatGap = pc::Ms(120);

 private:
  uint8_t held_ = 0;
  uint8_t lastScan_ = 0;
  pc::Ticks lastTime_ = 0;
  pc::Ticks deadline_ = pc::kForever;
};

}  // namespace terminal
