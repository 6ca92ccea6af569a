// The terminal host: the virtual PC's clock, display and keyboard in the terminal the
// program was started from. It puts the terminal in raw mode on the alternate screen, asks it
// what it can do, presents a damage-diffed frame at every retrace that passes, turns typed
// bytes into key events, follows resizes and suspends, and gives the terminal back exactly as
// it found it however the run ends.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "console/pc/host.h"
#include "console/pc/machine.h"
#include "hosts/terminal/keyboard.h"
#include "hosts/terminal/render.h"

namespace terminal {

class TerminalHost : public pc::Host {
 public:
  TerminalHost();
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Takes over the terminal on standard output. Returns false, with a message for the
  // reader, when there is none to take.
  bool Start(std::string& error);
  // Gives the terminal back: keyboard protocol popped, palette restored, colours reset,
  // cursor shown, alternate screen left, terminal settings as found. Safe to call again.
  void Restore();
  // After the program's own end: the rows above the run time's cursor written to the normal
  // screen in their colours, so the closing line stays and the shell goes on below it.
  void WriteClosingRows(const pc::Machine& machine);
  // The signal from outside that stopped the program, or 0.
  int StopSignal() const { return stopSignal_; }
  const Capabilities& Caps() const { return caps_; }

  pc::Ticks Now() override;
  void Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) override;
  bool ReportsReleases() const override { return kittyEvents_; }

 private:
  void Probe();
  void EnterScreen();
  void LeaveScreen();
  void QuerySize();
  void Present(pc::Machine& machine);
  void Write(const std::string& bytes);
  bool Deliver(pc::Machine& machine, pc::Ticks now);
  void HandleSignals(pc::Machine& machine);
  void ReadInput(pc::Ticks now);
  std::string RestoreSequence() const;

  int in_ = -1;
  int out_ = 1;
  bool ownIn_ = false;
  bool active_ = false;
  bool gone_ = false;
  termios saved_{};
  termios raw_{};
  int64_t startNanos_ = 0;
  int cols_ = 80;
  int rows_ = 25;
  bool tooSmallShown_ = false;
  bool insideTmux_ = false;
  bool trueColor_ = false;
  bool kittyPushed_ = false;
  bool kittyEvents_ = false;
  bool palettePushed_ = false;
  std::vector<uint32_t> userPalette_;  // entries 0-15 as the terminal answered, to put back
  Capabilities caps_;
  TerminalState state_;
  KeyDecoder decoder_;
  KeyHold hold_;
  std::vector<Input> inputs_;
  int64_t presentedFrame_ = -1;
  bool programRan_ = true;
  int stopSignal_ = 0;
  std::string frame_;
};

}  // namespace terminal
