// What a frame shows, gathered into one byte string so that two frames compare with one
// memcmp: a few dozen kilobytes at most, against the 1.1 MB of pixels a drawn frame costs.
#include "render/changes.h"

#include <algorithm>
#include <cstring>

#include "console/pc/hardware.h"

namespace render {

namespace {

constexpr int kMaxCharHeight = 32;

// Appends the bytes of `value` as they lie in memory, so it suits only types without padding,
// whose stray bytes could make equal frames differ.
template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

}  // namespace

bool FrameChanges::Changed(const pc::FrameView& view, const RenderOptions& options) {
  next_.clear();
  blinks_ = false;
  if (view.text == nullptr || view.dac == nullptr || view.paletteMap == nullptr) {
    last_.clear();
    return true;
  }
  const int charHeight = std::clamp<int>(view.charHeight, 1, kMaxCharHeight);
  const uint32_t rows = static_cast<uint32_t>((kDisplayLines + charHeight - 1) / charHeight);
  const uint32_t first = std::min<uint32_t>(view.startAddress, kTextCells);
  const uint32_t last = std::min<uint32_t>(first + rows * pc::kTextColumns, kTextCells);
  const uint8_t* cells = view.text + first * 2;
  const size_t cellBytes = (last - first) * 2;

  const bool ice = options.ice || !view.blinkEnabled;
  bool anyBlinking = false;
  if (!ice) {
    for (size_t i = 1; i < cellBytes; i += 2) {
      if (cells[i] & pc::kAttributeBlink) {
        anyBlinking = true;
        break;
      }
    }
  }
  const uint32_t cursorCell = static_cast<uint16_t>(view.cursorLocation - view.startAddress);
  const bool cursorShown = options.cursor && view.cursorVisible &&
                           !(view.cursorStart & pc::kCursorOffBit) &&
                           cursorCell < rows * pc::kTextColumns;

  blinks_ = anyBlinking || cursorShown;
  Put(next_, options.nineDots);
  Put(next_, options.ice);
  Put(next_, options.cursor);
  Put(next_, options.dosAspect);
  Put(next_, view.blinkEnabled);
  Put(next_, static_cast<uint8_t>(charHeight));
  Put(next_, view.startAddress);
  Put(next_, cursorShown);
  if (cursorShown) {
    Put(next_, view.cursorLocation);
    Put(next_, view.cursorStart);
    Put(next_, view.cursorEnd);
    Put(next_, static_cast<uint8_t>(view.frame / kCursorBlinkFrames % 2));
  }
  Put(next_, static_cast<uint8_t>(anyBlinking && pc::BlinkHidden(view.frame)));
  next_.insert(next_.end(), view.paletteMap, view.paletteMap + 16);
  next_.insert(next_.end(), view.dac, view.dac + 768);
  next_.insert(next_.end(), cells, cells + cellBytes);

  const bool changed =
      next_.size() != last_.size() || std::memcmp(next_.data(), last_.data(), next_.size()) != 0;
  if (changed) std::swap(next_, last_);
  return changed;
}

}  // namespace render
