// Block copies to and from the text buffer, clipped to it.
#include "console/pc/io.h"

#include <algorithm>
#include <cstring>

namespace pc {

void VideoWrite(uint32_t offset, const uint8_t* source, uint32_t count) {
  if (offset >= kTextBufferSize) return;
  const uint32_t n = std::min(count, kTextBufferSize - offset);
  std::memmove(Current().Text() + offset, source, n);
}

void VideoRead(uint32_t offset, uint8_t* destination, uint32_t count) {
  const uint32_t inside = offset < kTextBufferSize ? std::min(count, kTextBufferSize - offset) : 0;
  if (inside > 0) std::memmove(destination, Current().Text() + offset, inside);
  std::memset(destination + inside, 0xFF, count - inside);
}

}  // namespace pc
