// The queue of key events and the tap rule.
#include "hosts/realtime/keyqueue.h"

#include <algorithm>

namespace realtime {

// Host events join the back of one queue, and Take hands them on from the front once their time
// has come. down_ holds the keys as the host sees them and machineDown_ as the machine does, so a
// release can wait until NoteWait has marked its key as looked at.
void KeyQueue::Press(pc::KeyStroke key, pc::Ticks came, bool typedAgain) {
  const auto at =
      std::find_if(down_.begin(), down_.end(), [&](const auto& d) { return d.first == key.scan; });
  if (at != down_.end() && !typedAgain) return;
  if (at == down_.end()) down_.emplace_back(key.scan, came);
  queue_.push_back(KeyEvent{KeyEvent::Kind::kPress, key, came});
}

void KeyQueue::Release(uint8_t scan, pc::Ticks came) {
  const auto at =
      std::find_if(down_.begin(), down_.end(), [&](const auto& d) { return d.first == scan; });
  if (at == down_.end()) return;
  // A release less than kTapTicks after its press takes the press's time, so in Take only
  // MayRelease can still hold it back.
  if (came - at->second < kTapTicks) came = at->second;
  down_.erase(at);
  queue_.push_back(KeyEvent{KeyEvent::Kind::kRelease, pc::KeyStroke{scan, 0}, came});
}

void KeyQueue::Break(pc::Ticks came) {
  queue_.push_back(KeyEvent{KeyEvent::Kind::kBreak, {}, came});
}

bool KeyQueue::BreakWaiting() const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [](const KeyEvent& e) { return e.kind == KeyEvent::Kind::kBreak; });
}

void KeyQueue::ReleaseAll(pc::Ticks came) {
  while (!down_.empty()) Release(down_.back().first, came);
}

void KeyQueue::NoteWait(pc::Ticks now, uint64_t turn, bool readPort) {
  if (!readPort) return;
  lastPortWait_ = now;
  for (Down& d : machineDown_) {
    // A key taken in wait 5 counts as looked at from wait 6 on, when the port read came after the
    // press.
    if (turn > d.turn) d.looked = true;
  }
}

bool KeyQueue::MayRelease(const Down& d, pc::Ticks now) const {
  const int64_t frame = pc::FrameAt(now);
  if (frame < d.frame + 1) return false;  // down through one retrace at least
  // Taken at frame 10 and never looked at, a key may go up from frame 17.
  if (d.looked || frame >= d.frame + kTapGraceFrames) return true;
  const bool portReader =
      lastPortWait_ >= 0 && now - lastPortWait_ <= kPortReaderFrames * pc::kTicksPerFrame;
  return !portReader;
}

std::optional<KeyEvent> KeyQueue::Take(pc::Ticks now, uint64_t turn) {
  if (queue_.empty()) return std::nullopt;
  const KeyEvent e = queue_.front();
  if (e.came > now) return std::nullopt;
  const auto held = std::find_if(machineDown_.begin(), machineDown_.end(),
                                 [&](const Down& d) { return d.scan == e.key.scan; });
  if (e.kind == KeyEvent::Kind::kPress) {
    if (held == machineDown_.end())
      machineDown_.push_back(Down{e.key.scan, pc::FrameAt(now), turn});
  } else if (e.kind == KeyEvent::Kind::kRelease && held != machineDown_.end()) {
    // Returning before the erase leaves the release in front, so later events cannot overtake it.
    if (!MayRelease(*held, now)) return std::nullopt;
    machineDown_.erase(held);
  }
  queue_.erase(queue_.begin());
  return e;
}

}  // namespace realtime
