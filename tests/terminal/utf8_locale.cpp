// The terminals these tests drive (tmux, GNU screen, xterm) take the reader's output as UTF-8,
// and draw its box and block characters, only under a UTF-8 locale; a minimal system, a
// container or `su -` may have none set. The test program sets one for itself, and so for
// every terminal and shell it starts, before any test runs.
#include <cstdlib>

namespace {

const bool kUtf8Locale = [] {
  setenv("LC_ALL", "C.UTF-8", 1);
  return true;
}();

}  // namespace
