// movra in a web page: the functions the page calls. The page runs the magazine with
// movra_run, which returns when the program ends (or is stopped for another issue); in the
// meantime the program sleeps at each of its waits and the page's handlers call the rest.
#include <emscripten.h>

#include <string>

#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "hosts/web/keymap.h"
#include "hosts/web/page_host.h"
#include "shell/program.h"

namespace {

// Where the page puts the issue it reads: DOS's current directory for the program.
constexpr const char* kIssueDir = "/issue";

web::PageHost g_host;
pc::ProgramResult g_result;
std::string g_closing;

// The rows above the run time's cursor, which the program's end leaves on the screen: the
// closing line, and under it the run-time error report if there is one.
std::string ClosingText(const pc::Machine& machine) {
  const int rows = machine.Bda()[pc::kBdaCursorRow];
  const std::vector<std::string> screen = headless::ScreenText(machine.Text());
  std::string out;
  for (int r = 0; r < rows && r < static_cast<int>(screen.size()); ++r) {
    std::string row = screen[r];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row;
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" {

// Runs the magazine on the issue in /issue. Returns its exit code, or -1 when the page
// stopped it.
EMSCRIPTEN_KEEPALIVE int movra_run() {
  g_host.Begin();
  g_closing.clear();
  pc::MachineSettings settings;
  settings.dir = kIssueDir;
  pc::Machine machine(g_host, settings);
  g_result = machine.Run(shell::ProgramEntry);
  if (!g_result.ended) return -1;
  g_host.PresentFinal(machine);
  g_closing = ClosingText(machine);
  return g_result.exitCode;
}

// Stops the running program at its next wait, without its exit procedure.
EMSCRIPTEN_KEEPALIVE void movra_stop() {
  g_host.RequestStop();
}

// A key event of the page. Returns 1 when the key is one of the PC's, which the page then
// keeps from the browser.
EMSCRIPTEN_KEEPALIVE int movra_key(const char* code, int down, int shift) {
  const std::optional<pc::KeyStroke> key = web::KeyForCode(code, shift != 0);
  if (!key) return 0;
  g_host.Key(*key, down != 0);
  return 1;
}

// The page lost the keyboard: every key still down goes up.
EMSCRIPTEN_KEEPALIVE void movra_release_all() {
  g_host.ReleaseAll();
}

// The latest frame's 720 x 400 RGBA pixels.
EMSCRIPTEN_KEEPALIVE const uint8_t* movra_pixels() {
  return g_host.Pixels();
}

// After the end: the run-time error's number (0 for none) and the closing rows as UTF-8.
EMSCRIPTEN_KEEPALIVE int movra_error_code() {
  return g_result.errorCode;
}
EMSCRIPTEN_KEEPALIVE const char* movra_closing_text() {
  return g_closing.c_str();
}

}  // extern "C"
