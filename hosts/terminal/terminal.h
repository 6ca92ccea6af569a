// The terminal host: the virtual PC's clock, display and keyboard in the terminal the
// program was started from. It puts the terminal in raw mode on the alternate screen, asks it
// what it can do, presents a damage-diffed frame at every retrace that passes (never more
// than the terminal has taken in: over a slow link it skips to the newest frame), turns typed
// bytes into key events, stops the machine's clock while the terminal is too small or the
// reader is suspended, and gives the terminal back exactly as it found it however the run
// ends, a signal in the middle of a system call included.
#pragma once

#include <termios.h>
#include <time.h>

#include <string>
#include <vector>

#include "console/pc/host.h"
#include "console/pc/machine.h"
#include "hosts/realtime/closing.h"
#include "hosts/realtime/core.h"
#include "hosts/realtime/reader.h"
#include "hosts/terminal/caps.h"
#include "hosts/terminal/keyboard.h"
#include "hosts/terminal/render.h"
#include "render/changes.h"

namespace terminal {

// Set to a file name, the host keeps one line in that file saying where the machine's clock
// stands and whether the program reads the keyboard: "frame F paused P listening L", F the
// frame of virtual time, P 1 while the clock is stopped, L the frame from which the program
// has been reading keys (a key read, or the keyboard port every frame), -1 while it is not (a
// fade, a transition). The terminal tests read it to time their keys; nothing else does.
constexpr const char* kStatusFileVariable = "MOVRA_TERMINAL_STATUS";

// The terminal's part of a live host; the real-time core (`Core()`) is the machine's host.
class TerminalHost : public realtime::Platform, public realtime::LiveHost {
 public:
  TerminalHost();
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Takes over the terminal on standard output. Returns false, with a message for the
  // reader, when there is none to take or it cannot show the issue.
  bool Start(std::string& error);
  // Gives the terminal back: keyboard protocol popped, palette restored, colours reset,
  // cursor shown, alternate screen left, terminal settings as found. Safe to call again.
  void Restore();
  // After the program's own end: the closing rows (realtime::ClosingRows in ClosingStyle())
  // written to the normal screen, so the closing line stays and the shell goes on below it.
  void WriteClosingRows(const std::string& rows);
  realtime::ClosingStyle ClosingStyle() const;
  // The reason the host stopped the program (a signal's number, or SIGINT and SIGQUIT for
  // Ctrl-C twice and Ctrl-\), or 0.
  int StopSignal() const override { return stopSignal_; }
  // The program says so itself and leaves its closing line in the terminal.
  bool ShowsMissingIssue() const override { return true; }
  const Capabilities& Caps() const { return caps_; }

  realtime::Core& Core() override { return core_; }
  // The reader's run: Start and Restore, the closing rows in ClosingStyle().
  bool Open(std::string& error) override;
  void Close() override { Restore(); }
  void WriteClosingRows(const pc::Machine& machine) override;

  int64_t Nanos() override;
  void Poll(realtime::Core& core, pc::Machine& machine) override;
  void Present(const pc::Machine& machine) override;
  bool Blinks() const override { return state_.blinking; }
  bool Sleep(int64_t untilNanos) override;
  void Leave() override;
  bool ReportsReleases() const override { return kittyEvents_; }
  // The last frame presented wrote nothing to the terminal: the core's still-screen rule.
  bool Quiet() const override { return quiet_; }

 private:
  void Probe();
  bool ReadAnswers(int ms, std::vector<Input>& got);
  void EnterScreen();
  void LeaveScreen();
  void QuerySize();
  void Repaint();
  bool TooSmall() const { return cols_ < kColumns || rows_ < kRows; }
  bool MayPresent() const;
  void Draw(const pc::Machine& machine);
  void Write(const std::string& bytes);
  bool FlushOutput();
  void DrainOutput();
  void DrainAnswers();
  void Deliver(pc::Machine& machine, pc::Ticks now);
  void Apply(std::vector<KeyChange>& changes);
  void LetGoOfKeys();
  bool BreakPending(const pc::Machine& machine) const;
  void HandleSignals(pc::Machine& machine);
  void Suspend(pc::Machine& machine, bool wholeJob);
  void Arm();
  void EnterWait();
  void LeaveWait();
  void StopNow(int reason);
  void WriteStatus();
  void NoteListening(pc::WaitKind kind);
  void ReadInput(pc::Ticks now);
  std::string RestoreSequence() const;

  int in_ = -1;
  int out_ = 1;
  int outNonBlocking_ = -1;  // a descriptor of our own on the terminal, for frames
  bool ownIn_ = false;
  bool active_ = false;
  bool gone_ = false;
  termios saved_{};
  termios raw_{};
  realtime::Core core_{*this};
  int cols_ = 80;
  int rows_ = 25;
  bool tooSmallShown_ = false;
  bool insideTmux_ = false;
  bool directColor_ = false;  // for the closing rows, which outlive palette mode
  bool kittyPushed_ = false;
  bool kittyEvents_ = false;
  bool palettePushed_ = false;
  bool statusAnswers_ = false;         // the terminal answers device status requests
  int framesInFlight_ = 0;             // frames sent whose status answer has not come back
  bool frameOwed_ = false;             // a frame was held back; the newest goes out once it may
  bool quiet_ = false;                 // the last frame presented changed nothing
  render::FrameChanges seen_;          // the frame last drawn
  std::vector<uint32_t> userPalette_;  // entries 0-15 as the terminal answered, to put back
  std::string pending_;                // bytes the terminal has not taken yet
  size_t pendingSent_ = 0;
  Capabilities caps_;
  TermInfo termInfo_;
  TerminalState state_;
  KeyDecoder decoder_;
  KeyHold hold_;
  std::vector<Input> inputs_;
  std::vector<KeyChange> changes_;
  pc::Ticks lastReturn_ = 0;     // when the program last had the machine back
  int64_t listeningSince_ = -1;  // the frame from which the program has read the keyboard
  int64_t lastListened_ = -1;    // the frame of its last wait after reading it
  int stopSignal_ = 0;
  int statusFile_ = -1;
  timer_t stuckTimer_{};
  bool haveStuckTimer_ = false;
  bool stuckArmed_ = false;
  std::string frame_;
};

}  // namespace terminal
