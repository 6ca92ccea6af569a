// The real-time core under every live host (the terminal, the window, the web page). It is
// the machine's pc::Host: it keeps the machine's clock, lets time pass, presents frames, puts
// keys in and keeps the run's key log; a host adds only what is its own through a
// realtime::Platform: its clock, how it waits for events, how it takes them and how it draws.
//
// The deadline rule: the machine's time moves only while the program waits, and a wait ends
// with the clock at the wait's own deadline, however late the host woke for it. The next
// deadline is counted from there, so a host that wakes a little late every time (a browser's
// timers, a loaded machine) never carries its lateness into the program's clock: eighty waits
// of 5 ms take 400 ms on the wall, not eighty times the lateness more. Only a wake far later
// than asked for (kMaxLateNanos) is a pause, which the machine does not see.
//
// Keys go in at retrace starts only, one event each time the program waits, by the tap rule
// of the key queue. The key log is therefore whole frames between events, the key-script
// form that the headless host and `movrakit replay` read, and replaying it puts every key in
// at the same instant of the program's run. FastForward plays a key log into a new run at
// the headless host's speed and then goes on in real time from the state it reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/host.h"
#include "console/pc/machine.h"
#include "hosts/realtime/clock.h"
#include "hosts/realtime/keyqueue.h"

namespace realtime {

class Core;

// What a live host adds to the core.
class Platform {
 public:
  virtual ~Platform() = default;
  // The host's monotonic clock, in nanoseconds.
  virtual int64_t Nanos() = 0;
  // Takes the events that have come (keys into the core, a resize, a stop: throw
  // pc::HostStop). Called at every turn of a wait before the clock is read.
  virtual void Poll(Core& core, pc::Machine& machine) = 0;
  // Shows the display's frame as it stands, if it shows something new.
  virtual void Present(const pc::Machine& machine) = 0;
  // Whether the picture changes by itself with time (a blink, a cursor) while the program
  // does nothing.
  virtual bool Blinks() const = 0;
  // Sleeps until the monotonic `untilNanos` (-1: until an event) or until an event comes.
  // Returns true when it slept until the time, false when an event woke it.
  virtual bool Sleep(int64_t untilNanos) = 0;
  // The program has the machine again (a wait returned).
  virtual void Leave() {}
  // A key log being played (FastForward) has been played: the run is live from here.
  virtual void Played() {}
  // Whether the frame Present was last called for showed nothing new. A host that says so
  // lets the core sleep through several frames at a time while the screen stands still.
  virtual bool Quiet() const { return false; }
  // Whether the host sees key releases (see pc::Host::ReportsReleases).
  virtual bool ReportsReleases() const { return true; }
};

// One key event of the run: the key and the instant it went in, and how the key log writes
// the time since the event before it (whole frames, and milliseconds from a played log).
// `keyWait` is how many of those whole frames the program spent blocked in a key read with
// no key down, which left the machine as it was but for the time (a link need not keep them).
struct LoggedKey {
  KeyEvent event{};
  pc::Ticks at = 0;
  int64_t frames = 0;
  int64_t ms = 0;
  int64_t keyWait = 0;
};

// A key log's events as FastForward plays them, each at its instant from the run's start, and
// in `end` the instant the log ends; nothing, with `error` naming the line, for a script that
// is not a key log (it may hold frames, ms, press, release, tap and break lines).
std::optional<std::vector<LoggedKey>> KeysOfScript(std::string_view script, std::string& error,
                                                   pc::Ticks& end);

// The key script's line for a key event ("press Down", "release Down", "break"), or "" for
// a key the scripts have no name for.
std::string KeyLine(const KeyEvent& e);

class Core : public pc::Host {
 public:
  explicit Core(Platform& platform) : platform_(platform) {}

  // A new run: the clock from zero, no key queued or logged, nothing to play.
  void Begin();
  pc::Ticks Now() override { return now_; }
  void Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) override;
  bool ReportsReleases() const override { return platform_.ReportsReleases(); }

  // After the program's end: the display's next frame, which shows what the program's last
  // writes left (the closing line's last fade step), presented at its retrace start.
  void Finish(pc::Machine& machine);

  // From the host's events.
  void Press(pc::KeyStroke key) { keys_.Press(key, RealNow()); }
  // A key typed by a host that sees no releases: each one goes in, repeats too.
  void Type(pc::KeyStroke key) { keys_.Press(key, RealNow(), true); }
  bool BreakWaiting() const { return keys_.BreakWaiting(); }
  void Release(uint8_t scan) { keys_.Release(scan, RealNow()); }
  void Break() { keys_.Break(RealNow()); }
  void ReleaseAll() { keys_.ReleaseAll(RealNow()); }
  // The machine's time on the real clock (Now() may stand behind it while the machine
  // catches up after the host was held up).
  pc::Ticks RealNow() { return MachineTime(clock_, platform_.Nanos()); }
  // The host's monotonic time at which the machine's clock reaches `t`.
  int64_t RealTimeOf(pc::Ticks t) const { return RealTime(clock_, t); }
  // Holds the machine's clock (nobody sees the picture) and lets it go on.
  void Hold() { realtime::Hold(clock_, platform_.Nanos()); }
  void Resume() { realtime::Release(clock_, platform_.Nanos()); }
  bool Held() const { return clock_.pausedSince >= 0; }

  // Plays the key log `script` into the run that Begin started: the machine runs at the
  // headless host's speed, showing nothing, until the log's last key has gone in (with
  // `toEnd`, until the log's own end: the frames after its last key too, to where a stopped
  // run stood), and goes on in real time from there. False, with `error` naming the line, for
  // a script that is not a key log (it may hold frames, ms, press, release, tap and break
  // lines).
  // A long log is played in slices of kSliceNanos of the host's time: between them the host
  // sleeps until no later than now, so that its own events (a page's, which shares one thread
  // with the program) are taken; the machine's clock does not move there.
  bool FastForward(std::string_view script, std::string& error, bool toEnd = false);
  // The same for a log's events (KeysOfScript), played to `end` when it is past the last.
  void FastForward(std::vector<LoggedKey> keys, pc::Ticks end);
  static constexpr int64_t kSliceNanos = 20'000'000;
  bool FastForwarding() const { return played_ < playing_.size() || now_ < playTo_; }

  const std::vector<LoggedKey>& Keys() const { return log_; }
  // The run's key log as a key script. `ended`: the program ended at Now(), and the log
  // runs on a frame past it so that a replay ends with the program.
  std::string KeyLog(bool ended) const;
  // Writes KeyLog(ended) to the file `path`; false with `error` saying why it could not
  // (the system's reason).
  bool WriteKeyLog(const std::string& path, bool ended, std::string& error) const;

 private:
  bool PutIn(pc::Machine& machine, pc::Ticks deadline);
  void Log(const KeyEvent& e, int64_t frames, int64_t ms, int64_t keyWait);
  pc::Ticks LastKeyAt() const;
  pc::Ticks NextKeyInstant() const;

  // While the screen has stood still for kQuietFrames frames that the program ran in (a loop
  // that looks at the keyboard once a frame, a key held at a page's end too) and no key is on
  // its way, the host wakes every kQuietWake frames, and every kLongQuietWake frames once it
  // has stood still for kLongQuietFrames (a second); the machine runs the frames in between at
  // once when it wakes: the program sees the same instants, a key still goes in at the first
  // retrace after it came (an event wakes the host at once), and only a change the program
  // makes by itself after such a stretch is shown up to kQuietWake - 1 frames late
  // (kLongQuietWake - 1 after a second). A delay's end, and the fade or wipe after it, is
  // always shown on time.
  static constexpr int64_t kQuietFrames = 16;
  static constexpr int64_t kQuietWake = 4;
  static constexpr int64_t kLongQuietFrames = 70;
  static constexpr int64_t kLongQuietWake = 8;

  Platform& platform_;
  int64_t quietFrames_ = 0;
  RealClock clock_;
  KeyQueue keys_;
  pc::Ticks now_ = 0;
  int64_t presentedFrame_ = -1;
  bool programRan_ = true;  // the program ran since the last frame was presented
  std::vector<LoggedKey> log_;
  std::vector<LoggedKey> playing_;  // a key log being played, and how far
  size_t played_ = 0;
  pc::Ticks playTo_ = 0;   // with FastForward's toEnd: the log's end
  int64_t sliceFrom_ = 0;  // the host's time at which the slice of the log being played began
};

}  // namespace realtime
