/*
 * Runs a lambda as the machine's program through a file-wide pointer, set only for the length of
 * the run, and reads the text buffer back by column and row counted from 1.
 */
#include "tests/support/testing.h"

namespace testing_support {

namespace {

std::function<void()>* g_body = nullptr;

void Trampoline() {
  (*g_body)();
}

}  // namespace

Rig::Rig(pc::MachineSettings settings) {
  host.SetFreeRunning(true);
  machine = std::make_unique<pc::Machine>(host, std::move(settings));
}

const pc::ProgramResult& Rig::Run(std::function<void()> body) {
  g_body = &body;
  const pc::ProgramResult& r = machine->Run(Trampoline);
  g_body = nullptr;
  return r;
}

uint16_t Rig::Cell(int col, int row) const {
  // Column 2 of row 3 gives (2 * 80 + 1) * 2 = 322: the character there, its attribute at 323.
  const int at = ((row - 1) * 80 + (col - 1)) * 2;
  return static_cast<uint16_t>(machine->Text()[at] | machine->Text()[at + 1] << 8);
}

std::string Rig::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= 80; ++c) s += static_cast<char>(Char(c, row));
  return s;
}

}  // namespace testing_support
