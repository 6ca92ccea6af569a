// The queue of key events and the hold of quick taps.
#include "hosts/realtime/keyqueue.h"

#include <algorithm>

namespace realtime {

void KeyQueue::Press(pc::KeyStroke key) {
  if (std::find(down_.begin(), down_.end(), key.scan) != down_.end()) return;
  down_.push_back(key.scan);
  queue_.push_back(KeyEvent{key, true});
}

void KeyQueue::Release(uint8_t scan) {
  const auto at = std::find(down_.begin(), down_.end(), scan);
  if (at == down_.end()) return;
  down_.erase(at);
  queue_.push_back(KeyEvent{pc::KeyStroke{scan, 0}, false});
}

void KeyQueue::ReleaseAll() {
  while (!down_.empty()) Release(down_.back());
}

std::vector<KeyEvent> KeyQueue::Due(int64_t frame) {
  std::vector<KeyEvent> due;
  size_t done = 0;
  for (; done < queue_.size(); ++done) {
    const KeyEvent& e = queue_[done];
    const auto pressed = std::find_if(pressedIn_.begin(), pressedIn_.end(),
                                      [&](const auto& p) { return p.first == e.key.scan; });
    if (e.down) {
      if (pressed == pressedIn_.end()) pressedIn_.emplace_back(e.key.scan, frame);
    } else if (pressed != pressedIn_.end()) {
      if (frame < pressed->second + kMinHeldFrames) break;
      pressedIn_.erase(pressed);
    }
    due.push_back(e);
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(done));
  return due;
}

}  // namespace realtime
