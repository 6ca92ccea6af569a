// The program's heap: a fixed block of at most 100,000 bytes with first-fit allocation in
// 8-byte granules. It knows every block it handed out, so a free of something it did not
// hand out, or with another size, is caught rather than corrupting the heap.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace pc {

class Heap {
 public:
  static constexpr uint32_t kMaxSize = 100'000;
  static constexpr uint32_t kGranule = 8;

  explicit Heap(uint32_t size);
  // A block of `size` bytes, or nullptr when no free run is large enough. Size 0 gives
  // nullptr and takes nothing.
  uint8_t* Allocate(uint32_t size);
  // False when `p` is not a block of this heap or `size` is not the size it was given with.
  bool Free(const void* p, uint32_t size);
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t Used() const { return used_; }
  uint32_t Peak() const { return peak_; }
  // The largest block that could be allocated now.
  uint32_t MaxAvail() const;
  bool Contains(const void* p, uint32_t size) const;

 private:
  static uint32_t Round(uint32_t size) { return (size + kGranule - 1) / kGranule * kGranule; }
  std::vector<uint8_t> bytes_;
  std::map<uint32_t, uint32_t> free_;    // offset -> length, adjacent runs merged
  std::map<uint32_t, uint32_t> blocks_;  // offset -> requested size
  uint32_t used_ = 0;
  uint32_t peak_ = 0;
};

}  // namespace pc
