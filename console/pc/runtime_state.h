// The run time's own state inside the machine: console attribute, open files, the I/O
// result, the exit procedure. Private to the virtual PC.
#pragma once

#include <cstdint>

namespace pc {

struct Machine::RuntimeState {
  uint8_t textAttr = 0x07;
  bool ioChecks = true;
  int ioResult = 0;
  int openFiles = 0;
  void (*exitProc)() = nullptr;
};

}  // namespace pc
