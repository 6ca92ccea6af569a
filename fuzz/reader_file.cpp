// Fuzz target: the whole reader, headless, on a fuzzed ARTICLES.DAT, with the fixed tour of
// every section. Whatever the file holds, the run ends as the reader's failure handling says:
// normally, or with run-time error 100 (a short read) or 203 (a body too big for the heap).
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/pc/runtime.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteScratch("ARTICLES.DAT", std::span<const uint8_t>(data, size));
  const fuzz::ReaderRun run = fuzz::RunReader(fuzz::ScratchDir(), fuzz::kTourScript);
  const pc::ProgramResult& r = run.result;
  if (!r.ended) return 0;  // the tour ran out before the program ended
  if (r.errorCode == 0) {
    fuzz::Require(r.exitCode == 0, "a run without an error ends with exit code 0");
    fuzz::Require(run.heapUsed == 0, "a normal end gives every block back");
  } else {
    fuzz::Require(r.errorCode == pc::kErrReadPastEnd || r.errorCode == pc::kErrHeapOverflow,
                  "the only errors a regular file can cause are 100 and 203");
    fuzz::Require(r.exitCode == r.errorCode, "the exit code is the error's");
  }
  return 0;
}
