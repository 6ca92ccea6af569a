// A test program: the terminal host with a program on the machine that shows a line and then
// gets stuck outside the host's wait, in an open() of the named pipe that nobody writes, as
// the run time would be stuck in a read of a stalled network mount. The endings tests send it
// signals and keys there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/pc/io.h"
#include "console/pc/machine.h"
#include "hosts/terminal/terminal.h"

namespace {

const char* g_pipe = nullptr;

void StuckProgram() {
  const std::string text = "stuck in a system call";
  for (size_t i = 0; i < text.size(); ++i) {
    pc::VideoPoke(static_cast<uint32_t>(i * 2), static_cast<uint8_t>(text[i]));
    pc::VideoPoke(static_cast<uint32_t>(i * 2 + 1), 0x0F);
  }
  for (int frame = 0; frame < 10; ++frame) {  // long enough for the line to be shown
    while (pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace) {
    }
    while (!(pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace)) {
    }
  }
  const int fd = open(g_pipe, O_RDONLY);  // blocks until a writer comes, which none does
  if (fd >= 0) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: movra_stuck PIPE\n", stderr);
    return 2;
  }
  g_pipe = argv[1];
  terminal::TerminalHost host;
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "movra_stuck: %s\n", error.c_str());
    return 1;
  }
  pc::Machine machine(host.Core());
  machine.Run(StuckProgram);
  host.Restore();
  return 0;
}
