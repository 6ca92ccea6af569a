// The real-time core: the wait with its deadline rule, the keys' way in, the key log and the
// fast-forward.
#include "hosts/realtime/core.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "console/pc/keys.h"
#include "hosts/realtime/link.h"
#include "script/script.h"

namespace realtime {

void Core::Begin() {
  clock_ = RealClock{platform_.Nanos(), 0, -1};
  keys_ = {};
  now_ = 0;
  presentedFrame_ = -1;
  programRan_ = true;
  quietFrames_ = 0;
  log_.clear();
  playing_.clear();
  played_ = 0;
  playTo_ = 0;
}

pc::Ticks Core::LastKeyAt() const {
  return log_.empty() ? 0 : log_.back().at;
}

// Keys go in whole frames after the last one: at retrace starts, or, after a played log whose
// last key went in between two, in step with that key.
pc::Ticks Core::NextKeyInstant() const {
  const pc::Ticks last = LastKeyAt();
  return last + (std::max<pc::Ticks>(now_ - last, 0) / pc::kTicksPerFrame + 1) * pc::kTicksPerFrame;
}

void Core::Log(const KeyEvent& e, int64_t frames, int64_t ms, int64_t keyWait) {
  log_.push_back(LoggedKey{e, now_, frames, ms, keyWait});
}

// Puts the next event in at `now_`, if one may go in there. A played log's keys go in at
// their own instants; live keys at retrace starts, by the tap rule. Never at the deadline
// itself: the wait that ends there returns first, and the key goes in at the program's next
// wait at the same instant, as the headless host acts on its script.
bool Core::PutIn(pc::Machine& machine, pc::Ticks deadline) {
  if (now_ >= deadline) return false;
  KeyEvent e;
  int64_t frames = 0;
  int64_t ms = 0;
  if (FastForwarding()) {
    if (played_ == playing_.size()) return false;  // the frames after the log's last key
    const LoggedKey& k = playing_[played_];
    if (k.at != now_) return false;
    ++played_;
    e = k.event;
    frames = k.frames;
    ms = k.ms;
  } else {
    if ((now_ - LastKeyAt()) % pc::kTicksPerFrame != 0) return false;
    const std::optional<KeyEvent> taken = keys_.Take(now_, machine.BlockCount());
    if (!taken) return false;
    e = *taken;
    frames = (now_ - LastKeyAt()) / pc::kTicksPerFrame;
  }
  const int64_t keyWait = KeyWaitFrames(machine, LastKeyAt(), now_);
  script::Apply(e, machine);
  Log(e, frames, ms, keyWait);
  if (!FastForwarding() && !playing_.empty()) {
    // The log is played: from here the machine's clock is the real one again.
    playing_.clear();
    played_ = 0;
    Align(clock_, platform_.Nanos(), now_);
    platform_.Played();
  }
  return true;
}

void Core::Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) {
  keys_.NoteWait(now_, machine.BlockCount(), kind == pc::WaitKind::kPort);
  for (;;) {
    platform_.Poll(*this, machine);
    if (Held()) {
      // Nobody sees the picture: nothing moves until the host lets the clock go on.
      platform_.Sleep(-1);
      continue;
    }
    const bool playing = FastForwarding();
    if (playing && platform_.Nanos() - sliceFrom_ >= kSliceNanos) {
      // The slice is over: the host takes what came meanwhile, and the log plays on.
      platform_.Sleep(platform_.Nanos());
      sliceFrom_ = platform_.Nanos();
      continue;
    }
    // How far the machine's clock may go: to the deadline, but not past the real clock, nor
    // past the next key of a log being played.
    const pc::Ticks real = !playing                    ? RealNow()
                           : played_ < playing_.size() ? playing_[played_].at
                                                       : playTo_;
    const pc::Ticks reach = std::min(deadline, std::max(real, now_));
    bool moved = false;
    bool putIn = PutIn(machine, deadline);
    while (!putIn) {
      const pc::Ticks next = std::min(pc::NextRetraceStart(now_), NextKeyInstant());
      if (next > reach) break;
      now_ = next;
      moved = true;
      putIn = PutIn(machine, deadline);
    }
    if (!putIn && reach >= deadline) now_ = deadline;
    if (playing && !putIn && reach < deadline) {
      now_ = reach;
      putIn = PutIn(machine, deadline);
    }
    if (playing && !FastForwarding()) {
      // The log's end is reached after its last key: the real clock from here.
      playing_.clear();
      played_ = 0;
      playTo_ = 0;
      Align(clock_, platform_.Nanos(), now_);
      platform_.Played();
    }
    if (moved && !FastForwarding() && pc::FrameAt(now_) > presentedFrame_) {
      presentedFrame_ = pc::FrameAt(now_);
      // Only a frame the program ran in counts towards a still screen: a frame presented in
      // the middle of one long wait (a delay) says nothing of what the program does when the
      // wait ends, such as the first step of a fade, which must not be shown late.
      const bool ran = programRan_;
      programRan_ = false;
      platform_.Present(machine);
      quietFrames_ = ran && platform_.Quiet() ? quietFrames_ + 1 : 0;
    }
    if (putIn || now_ >= deadline) {
      programRan_ = true;
      platform_.Leave();
      return;
    }
    if (FastForwarding()) continue;
    const bool frameDue = programRan_ || platform_.Blinks() || keys_.Waiting();
    const pc::Ticks wake = NextWake(now_, deadline, frameDue);
    if (wake == pc::kForever) {
      platform_.Sleep(-1);
      continue;
    }
    const bool still = quietFrames_ >= kQuietFrames && !keys_.Waiting() && !platform_.Blinks() &&
                       wake == pc::NextRetraceStart(now_);
    const int64_t every = quietFrames_ >= kLongQuietFrames ? kLongQuietWake : kQuietWake;
    const int64_t at = RealTime(clock_, still ? wake + (every - 1) * pc::kTicksPerFrame : wake);
    if (platform_.Sleep(at)) CountWake(clock_, at, platform_.Nanos());
  }
}

void Core::Finish(pc::Machine& machine) {
  const pc::Ticks next = pc::NextRetraceStart(now_);
  const int64_t at = RealTime(clock_, next);
  while (platform_.Nanos() < at) {
    if (platform_.Sleep(at)) break;
  }
  // The frame is drawn in the blink and cursor phase of its retrace; the run's own clock
  // stays where the program ended.
  const pc::Ticks ended = now_;
  now_ = next;
  platform_.Present(machine);
  now_ = ended;
}

std::optional<std::vector<LoggedKey>> KeysOfScript(std::string_view script, std::string& error,
                                                   pc::Ticks& end) {
  const std::optional<std::vector<script::Action>> actions = script::ParseScript(script, error);
  if (!actions) return std::nullopt;
  std::vector<LoggedKey> keys;
  pc::Ticks at = 0;
  int64_t frames = 0;
  int64_t ms = 0;
  for (const script::Action& a : *actions) {
    if (a.type == script::Action::Type::kAdvance) {
      at += a.ticks;
      // The script's own advances, as it wrote them.
      if (a.ticks % pc::kTicksPerFrame == 0) {
        frames += a.ticks / pc::kTicksPerFrame;
      } else {
        ms += a.ticks / pc::kTicksPerMs;
      }
      continue;
    }
    const std::optional<KeyEvent> e = script::KeyEventOf(a);
    if (!e) {
      error = "line " + std::to_string(a.line) +
              ": a key log holds only frames, ms, press, release, tap and break lines";
      return std::nullopt;
    }
    keys.push_back(LoggedKey{*e, at, frames, ms});
    frames = 0;
    ms = 0;
  }
  end = at;
  return keys;
}

bool Core::FastForward(std::string_view script, std::string& error, bool toEnd) {
  pc::Ticks end = 0;
  std::optional<std::vector<LoggedKey>> keys = KeysOfScript(script, error, end);
  if (!keys) return false;
  FastForward(std::move(*keys), toEnd ? end : 0);
  return true;
}

void Core::FastForward(std::vector<LoggedKey> keys, pc::Ticks end) {
  playing_ = std::move(keys);
  played_ = 0;
  playTo_ = end;
  sliceFrom_ = platform_.Nanos();
}

std::string KeyLine(const KeyEvent& e) {
  const std::string name(pc::KeyName(e.key));
  switch (e.kind) {
    case KeyEvent::Kind::kPress: {
      // A key the scripts cannot name as it was typed (with Ctrl or Alt) has no line.
      const std::optional<pc::KeyStroke> named = pc::KeyByName(name);
      const bool same = named && named->scan == e.key.scan && named->ch == e.key.ch;
      return same ? "press " + name : "";
    }
    case KeyEvent::Kind::kRelease:
      return name.empty() ? "" : "release " + name;
    case KeyEvent::Kind::kBreak:
      return "break";
  }
  return "";
}

std::string Core::KeyLog(bool ended) const {
  std::string out = "# movra key log: replay it with movrakit replay\n";
  auto advance = [&](int64_t frames, int64_t ms) {
    if (frames > 0) out += "frames " + std::to_string(frames) + "\n";
    if (ms > 0) out += "ms " + std::to_string(ms) + "\n";
  };
  for (const LoggedKey& k : log_) {
    advance(k.frames, k.ms);
    const std::string line = KeyLine(k.event);
    if (!line.empty()) {
      out += line + "\n";
    } else if (k.event.kind == KeyEvent::Kind::kPress) {
      out += "# a key the scripts have no name for\n";
    }
  }
  // To the instant the run ended at, or a frame past it, so that a replay ends with the
  // program on its own rather than with the script.
  const pc::Ticks since = now_ - LastKeyAt();
  advance(ended ? since / pc::kTicksPerFrame + 1 : since / pc::kTicksPerFrame, 0);
  out += "# the run " + std::string(ended ? "ended" : "was stopped") + " in frame " +
         std::to_string(pc::FrameAt(now_)) + "\n";
  return out;
}

}  // namespace realtime

namespace realtime {

bool Core::WriteKeyLog(const std::string& path, bool ended, std::string& error) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << KeyLog(ended);
  if (out) out.close();
  if (!out) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace realtime
