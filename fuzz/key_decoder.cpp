// Fuzz target: the terminal's key decoder. The same bytes give the same inputs whether they
// arrive at once or one by one (within the 4 KB the decoder keeps of an unfinished string),
// every key it reports has a make code or a character, and a Flush after the timeout leaves
// nothing pending.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/support.h"
#include "hosts/terminal/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<terminal::Input> whole, pieces;
  terminal::KeyDecoder a;
  a.Feed(bytes, 0, whole);
  terminal::KeyDecoder b;
  for (size_t i = 0; i < bytes.size(); ++i) b.Feed(bytes.substr(i, 1), 0, pieces);
  fuzz::Require(whole == pieces, "the inputs do not depend on how the bytes were split");
  const pc::Ticks later = terminal::kEscTimeout;
  a.Flush(later, whole);
  b.Flush(later, pieces);
  fuzz::Require(whole == pieces, "the flushed inputs do not depend on the split either");
  fuzz::Require(a.Deadline() == pc::kForever, "nothing is pending after a flush");
  for (const terminal::Input& in : whole) {
    const bool key = in.kind == terminal::Input::Kind::kPress ||
                     in.kind == terminal::Input::Kind::kRepeat ||
                     in.kind == terminal::Input::Kind::kRelease;
    if (key) {
      fuzz::Require(in.key.scan < 0x80, "a key's scan code is a make code");
      fuzz::Require(in.key.scan != 0 || in.key.ch != 0, "a key has a scan code or a character");
    }
  }
  return 0;
}
