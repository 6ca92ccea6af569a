// Fuzz target: the whole reader, headless, on the sample issue, with fuzzed keys. Each input
// byte is one script line (a tap, a press or a release of one of the keys the magazine reads,
// a few frames, a wait for input, rarely a break); the run ends when the keys run out. On the
// sample issue no key sequence may reach a run-time error. Only an input's first 16 bytes are
// typed: every screen of the issue is a dozen keys or so from the start, and a longer input
// only repeats the fades and transitions of the screens it passes, each of which costs as
// much as a short input's whole run. From the seeds, a minute of 16 keys an input reaches all
// the coverage a minute of 64 does, at more than twice the inputs a second; 8 keys fall
// short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"

namespace {

constexpr const char* kKeys[] = {"Up",   "Down", "Left",  "Right", "PgUp",  "PgDn",
                                 "Home", "End",  "Enter", "Esc",   "Space", "a"};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr size_t kMaxKeys = 16;

std::string LineFor(uint8_t b) {
  if (b == 0xFF) return "break";
  const char* key = kKeys[b % kKeyCount];
  switch (b / kKeyCount % 6) {
    case 0:
    case 1:
      return std::string("tap ") + key;
    case 2:
      return std::string("press ") + key;
    case 3:
      return std::string("release ") + key;
    case 4:
      return "frames " + std::to_string(b % 40 + 1);
    default:
      return "wait-input";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string script;
  for (size_t i = 0; i < std::min(size, kMaxKeys); ++i) script += LineFor(data[i]) + "\n";
  const fuzz::ReaderRun run = fuzz::RunReader(MOVRA_SAMPLE_ISSUE_DIR, script);
  if (!run.result.ended) return 0;
  fuzz::Require(run.result.errorCode == 0, "the sample issue never ends in a run-time error");
  fuzz::Require(run.result.exitCode == 0 || run.result.exitCode == 255,
                "a run ends with exit code 0, or 255 after a break");
  fuzz::Require(run.heapUsed == 0, "every end gives every block back");
  return 0;
}
