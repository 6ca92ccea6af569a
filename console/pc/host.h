// The one interface between the virtual PC and the real world. A host gives the machine a
// clock, lets time pass while the program waits, shows frames and delivers key events. It
// carries plain types only: no terminal, window or browser type crosses it, and a host
// knows nothing of what the program running on the machine is.
#pragma once

#include <cstdint>

#include "console/pc/clock.h"

namespace pc {

// Why the program is blocked, as a host may want to know (a scripted host acts on it).
enum class WaitKind : uint8_t {
  kNone,  // a delay, a retrace poll
  kKey,   // a DOS key read with an empty keyboard buffer
  kPort,  // the first wait after the program read the keyboard port
};

// What is needed to show one frame, as the display hardware sees it.
struct FrameView {
  const uint8_t* text = nullptr;        // the 32 KB colour text buffer
  const uint8_t* dac = nullptr;         // 256 x (red, green, blue), 6 bits each
  const uint8_t* paletteMap = nullptr;  // 16 entries: attribute colour -> DAC index
  int64_t frame = 0;                    // retrace starts since power-on
  uint16_t startAddress = 0;            // CRTC start address, in cells
  uint16_t cursorLocation = 0;          // CRTC cursor location, in cells
  uint8_t cursorStart = 6;              // CRTC cursor start line (bit 5: off)
  uint8_t cursorEnd = 7;                // CRTC cursor end line
  uint8_t charHeight = 16;              // scan lines per character row, 1-32
  uint8_t videoMode = 3;
  bool cursorVisible = true;
  bool blinkEnabled = true;  // attribute bit 7 blinks rather than brightens
};

class Machine;

class Host {
 public:
  virtual ~Host() = default;
  // The current time on the host's clock.
  virtual Ticks Now() = 0;
  // Lets time pass until `deadline`, presenting a frame at every retrace start that passes,
  // and delivering input to the machine as it arrives. Returns when the deadline is reached
  // or as soon as the host has delivered input, whichever comes first.
  virtual void Wait(Machine& machine, Ticks deadline, WaitKind kind) = 0;
  // A host that cannot see key releases sends a press for every repeat the real keyboard
  // makes; the virtual keyboard then does no repeating of its own.
  virtual bool ReportsReleases() const { return true; }
};

// Thrown by a host to abandon the program where it stands (a script ran out, a signal came
// from outside). The program's exit handler does not run.
struct HostStop {
  int reason = 0;
};

}  // namespace pc
