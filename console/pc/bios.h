// The BIOS and DOS services the program calls, by interrupt and function.
#pragma once

#include <cstdint>

#include "console/pc/machine.h"

namespace pc {

// Interrupt 0x10, function 0x00: set a video mode (mode 3 is 80x25 colour text; it clears the
// buffer, loads the default palette and the 16-line font, and puts the underline cursor at
// the top left).
inline void BiosSetVideoMode(uint8_t mode) {
  Current().SetVideoMode(mode);
}
// Interrupt 0x10, function 0x01: cursor shape, start line in the high byte.
inline void BiosSetCursorShape(uint16_t shape) {
  Current().SetCursorShape(shape);
}
// Interrupt 0x16, function 0x03, sub-function 5: set the typematic delay and rate codes.
inline void BiosSetTypematic(uint8_t delayCode, uint8_t rateCode) {
  Current().SetTypematic(delayCode, rateCode);
}
// Interrupt 0x16, function 0x03, sub-function 6: delay code in the high byte, rate code in
// the low byte.
inline uint16_t BiosGetTypematic() {
  uint8_t delay = 0, rate = 0;
  Current().GetTypematic(delay, rate);
  return static_cast<uint16_t>(delay << 8 | rate);
}
// Interrupt 0x15, function 0x86: wait a number of microseconds.
inline void BiosWait(uint32_t micros) {
  Current().WaitMicros(micros);
}
// Interrupt 0x21, function 0x07: character input without echo and without a break test.
inline uint8_t DosReadKey() {
  return Current().DosReadKey();
}

}  // namespace pc
