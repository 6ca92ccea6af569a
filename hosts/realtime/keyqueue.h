// The keys on their way from a window or a web page to the machine. The host's own
// auto-repeat is dropped (the virtual keyboard repeats a held key by itself, at the rate the
// program set), a release is held back until the machine has had the key down through at
// least one whole frame, and every key still down can be let go at once when the host loses
// the keyboard focus.
//
// The hold matters for a quick tap: a press and release that arrive within one frame would
// leave only the release in the keyboard port's latch, and a program that reads the port once
// a frame would never see the key at all.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "console/pc/devices.h"

namespace realtime {

// A key let go of in the frame it went down in, or the next, reaches the machine at the start
// of the frame after that.
constexpr int64_t kMinHeldFrames = 2;

struct KeyEvent {
  pc::KeyStroke key{};
  bool down = true;
};

class KeyQueue {
 public:
  // A key goes down; a key that is down already (the host's own repeat) is ignored.
  void Press(pc::KeyStroke key);
  // A key goes up; a key that is not down (one pressed before the host had the focus, or
  // one the host kept for itself) is ignored.
  void Release(uint8_t scan);
  void ReleaseAll();
  // The events the machine may see in `frame`, in the order they came, up to the first
  // release that is held back; they leave the queue.
  std::vector<KeyEvent> Due(int64_t frame);
  // Whether events are still waiting (a release held back).
  bool Waiting() const { return !queue_.empty(); }

 private:
  std::vector<KeyEvent> queue_;
  std::vector<uint8_t> down_;  // scan codes down, as the host reported them
  // The frame in which each key the machine has seen go down went down.
  std::vector<std::pair<uint8_t, int64_t>> pressedIn_;
};

}  // namespace realtime
