// The headless host: a virtual clock that moves only while the program waits, a key script
// that acts at the instants the program blocks, and snapshots of the machine as JSON. Every
// run of the same script is identical, and a whole tour of an issue takes a fraction of a
// second.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/host.h"
#include "console/pc/machine.h"
#include "script/screen.h"
#include "script/script.h"

namespace headless {

// The key-script form and the screen's text live below the hosts (script/); the headless
// host reads scripts in that form.
using script::Action;
using script::ParseScript;
using script::ScreenText;

class ScriptedHost : public pc::Host {
 public:
  ScriptedHost() = default;
  explicit ScriptedHost(std::vector<Action> actions) : actions_(std::move(actions)) {}
  // Appends the actions of a script; throws std::invalid_argument on a bad line.
  void Load(std::string_view script);
  void Push(Action action) { actions_.push_back(std::move(action)); }
  // Starts over at time 0 on `actions`, as a new host would, for a machine that is reset
  // (pc::Machine::Reset); free running and the callbacks stay as they were set.
  void Restart(std::vector<Action> actions);

  pc::Ticks Now() override { return now_; }
  void Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) override;

  // With free running on, a host whose script is used up lets every wait run to its
  // deadline instead of stopping the program (a wait for a key still stops it).
  void SetFreeRunning(bool on) { freeRunning_ = on; }

  int64_t FramesPresented() const { return framesPresented_; }
  bool ScriptDone() const { return next_ == actions_.size(); }
  // Called at every retrace start that passes, with the frame as the display shows it.
  std::function<void(const pc::FrameView&)> onFrame;
  // Called for each `dump NAME` line while the program is blocked.
  std::function<void(const std::string& name, pc::Machine&)> onDump;

 private:
  void AdvanceTo(pc::Machine& machine, pc::Ticks t);
  std::vector<Action> actions_;
  size_t next_ = 0;
  pc::Ticks now_ = 0;
  std::optional<pc::Ticks> target_;
  bool waitingForInput_ = false;
  uint64_t inputAfterBlock_ = 0;        // a port wait must be a later block than this one
  uint64_t actedInBlock_ = UINT64_MAX;  // the block in which the last line acted
  int64_t framesPresented_ = 0;
  bool freeRunning_ = false;
};

// The machine's state as one JSON object: frame, ms, text, cells, dac, cursor,
// cursorVisible, charHeight, videoMode, heapUsed, keyRate, waiting, ended, exitCode, and what
// drawing the display needs beyond these: buffer (the whole 32 KB), startAddress, crtcCursor
// (location in cells, start and end lines), paletteMap, blinkEnabled and displayFrame (the
// frame at whose retrace start the display next shows this state).
std::string SnapshotJson(const pc::Machine& machine, pc::Ticks now);

}  // namespace headless
