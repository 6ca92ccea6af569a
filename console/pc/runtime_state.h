// The run time's own state inside the machine: console attribute, open files, the I/O
// result, the exit procedure. Private to the virtual PC.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

struct Machine::RuntimeState {
  uint8_t textAttr = 0x07;
  bool ioChecks = true;
  int ioResult = 0;
  // The host descriptors of the files the program has open, so that the end of the run can
  // close them as DOS closes a program's files when it ends.
  std::vector<int> openFiles;
  void (*exitProc)() = nullptr;
};

}  // namespace pc
