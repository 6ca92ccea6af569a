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

namespace script {

struct Action {
  enum class Type { kWaitInput, kAdvance, kPress, kRelease, kBreak, kDump };
  Type type = Type::kWaitInput;
  pc::Ticks ticks = 0;  // kAdvance
  pc::KeyStroke key{};  // kPress, kRelease
  std::string name;     // kDump
  int line = 0;         // the script line it came from
};

// Parses a key script. On a bad line, returns nullopt and sets `error` to a message naming
// the line.
std::optional<std::vector<Action>> ParseScript(std::string_view text, std::string& error);

}  // namespace script
