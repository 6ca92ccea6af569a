// Shared test helpers: a machine on a scripted virtual clock, programs made of lambdas, and
// readers for cells of the text buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/pc/machine.h"
#include "hosts/headless/headless.h"

namespace testing_support {

// A machine on the headless host. Without a script every wait runs to its deadline.
struct Rig {
  explicit Rig(pc::MachineSettings settings = {});
  headless::ScriptedHost host;
  std::unique_ptr<pc::Machine> machine;
  pc::Machine& m() { return *machine; }
  // Runs `body` as the program (with the run time's program end and exit procedure).
  const pc::ProgramResult& Run(std::function<void()> body);
  // Frames since power-on.
  int64_t Frame() { return pc::FrameAt(host.Now()); }
  uint16_t Cell(int col, int row) const;
  uint8_t Char(int col, int row) const { return static_cast<uint8_t>(Cell(col, row)); }
  uint8_t Attr(int col, int row) const { return static_cast<uint8_t>(Cell(col, row) >> 8); }
  std::string RowText(int row) const;  // the characters of a row, as bytes
};

}  // namespace testing_support
