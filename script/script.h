// The key-script form that movrakit replay, the headless host, the key logs of the live
// hosts and their fast-forward all read: lines of frames, ms, press, release, tap, break,
// wait-input and dump. Below the core and the hosts, so that every one of them reads scripts
// the one way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/clock.h"
#include "console/pc/devices.h"
#include "console/pc/machine.h"

namespace script {

struct Action {
  enum class Type { kWaitInput, kAdvance, kPress, kRelease, kBreak, kDump };
  Type type = Type::kWaitInput;
  pc::Ticks ticks = 0;  // kAdvance
  pc::KeyStroke key{};  // kPress, kRelease
  std::string name;     // kDump
  int line = 0;         // the script line it came from
};

// One key event, of a script's line or of a live host's run: a key going down or up, or
// Ctrl-Break.
struct KeyEvent {
  enum class Kind : uint8_t { kPress, kRelease, kBreak };
  Kind kind = Kind::kPress;
  pc::KeyStroke key{};
  pc::Ticks came = 0;  // for a live host: the machine's time when the host had it
  bool operator==(const KeyEvent& o) const {
    return kind == o.kind && key.scan == o.key.scan && key.ch == o.key.ch;
  }
};

// The key event of a press, release or break line; nothing for the other lines.
std::optional<KeyEvent> KeyEventOf(const Action& action);

// Puts the event into the machine: its key down or up, or Ctrl-Break.
void Apply(const KeyEvent& event, pc::Machine& machine);

// Parses a key script. On a bad line, returns nullopt and sets `error` to a message naming
// the line.
std::optional<std::vector<Action>> ParseScript(std::string_view text, std::string& error);

}  // namespace script
