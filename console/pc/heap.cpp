// First-fit heap over one fixed byte block.
#include "console/pc/heap.h"

#include <algorithm>

namespace pc {

// The size is capped at kMaxSize, then cut down to whole granules, so 1003 gives 1000 bytes. Under
// 8 bytes the heap stays empty, with no free run, and every allocation fails.
Heap::Heap(uint32_t size) : bytes_(std::min(size, kMaxSize) / kGranule * kGranule) {
  if (!bytes_.empty()) free_[0] = Size();
}

uint8_t* Heap::Allocate(uint32_t size) {
  if (size == 0) return nullptr;
  const uint32_t need = Round(size);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    // The map is ordered by offset, so the first run that fits is the one at the lowest address.
    // Its offset and remainder are read before the erase, which invalidates the iterator.
    const uint32_t offset = it->first;
    const uint32_t rest = it->second - need;
    free_.erase(it);
    if (rest > 0) free_[offset + need] = rest;
    // The requested size is kept, while used_ grows by the rounded one: a request for 10 bytes
    // takes 16, and must be freed as 10.
    blocks_[offset] = size;
    used_ += need;
    peak_ = std::max(peak_, used_);
    return bytes_.data() + offset;
  }
  return nullptr;
}

bool Heap::Contains(const void* p, uint32_t size) const {
  const auto* b = static_cast<const uint8_t*>(p);
  if (b < bytes_.data() || b >= bytes_.data() + bytes_.size()) return false;
  const auto it = blocks_.find(static_cast<uint32_t>(b - bytes_.data()));
  return it != blocks_.end() && it->second == size;
}

bool Heap::Free(const void* p, uint32_t size) {
  if (!Contains(p, size)) return false;
  const uint32_t offset = static_cast<uint32_t>(static_cast<const uint8_t*>(p) - bytes_.data());
  const uint32_t length = Round(size);
  blocks_.erase(offset);
  used_ -= length;
  auto [it, inserted] = free_.emplace(offset, length);
  // Merge with the following run, then with the preceding one.
  auto next = std::next(it);
  // Runs at 0-15 and 32-47 become one of 48 bytes when 16-31 is freed.
  if (next != free_.end() && it->first + it->second == next->first) {
    it->second += next->second;
    free_.erase(next);
  }
  if (it != free_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      free_.erase(it);
    }
  }
  return true;
}

uint32_t Heap::MaxAvail() const {
  uint32_t best = 0;
  for (const auto& [offset, length] : free_) best = std::max(best, length);
  return best;
}

}  // namespace pc
