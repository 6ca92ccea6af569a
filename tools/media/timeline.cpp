// The frames of a recording: merging, folding of frames too short to show, and their times.
#include "tools/media/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

int64_t ToUnits(int64_t time, int64_t ticksPerSecond, int64_t unitsPerSecond) {
  const __int128 scaled = static_cast<__int128>(time) * unitsPerSecond + ticksPerSecond / 2;
  return static_cast<int64_t>(scaled / ticksPerSecond);
}

int MinDelayForFps(int fps, int unitsPerSecond) {
  fps = std::clamp(fps, 1, kMaxFps);
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(unitsPerSecond) / fps)));
}

void FrameTimeline::Start(size_t pixels, int64_t ticksPerSecond, int64_t unitsPerSecond,
                          int minDelay) {
  pixels_ = pixels;
  ticksPerSecond_ = std::max<int64_t>(1, ticksPerSecond);
  unitsPerSecond_ = std::max<int64_t>(1, unitsPerSecond);
  minDelay_ = std::max(1, minDelay);
  heldValid_ = pendingValid_ = false;
}

bool FrameTimeline::Add(const uint8_t* numbers, std::span<const uint32_t> palette, int64_t time,
                        const Write& write, std::string& error) {
  // Most frames the display presents are the one before again, which the numbers and palette
  // alone tell.
  if (pendingValid_ &&
      std::equal(palette.begin(), palette.end(), pending_.palette.begin(),
                 pending_.palette.end()) &&
      std::memcmp(numbers, pending_.numbers.data(), pixels_) == 0) {
    return true;
  }
  // The frame's pixels in RGB, to tell it from the one before; each is a look-up in its own
  // palette.
  std::vector<uint32_t>& rgb = scratch_;
  rgb.resize(pixels_);
  for (size_t i = 0; i < pixels_; ++i) {
    rgb[i] = numbers[i] < palette.size() ? palette[numbers[i]] : palette[0];
  }
  const auto take = [&] {
    pending_.numbers.assign(numbers, numbers + pixels_);
    pending_.palette.assign(palette.begin(), palette.end());
    pending_.rgb.swap(rgb);
  };
  if (!pendingValid_) {
    origin_ = time;
    take();
    pendingValid_ = true;
    pendingStart_ = 0;
    return true;
  }
  if (rgb == pending_.rgb) return true;
  const int64_t start = ToUnits(time - origin_, ticksPerSecond_, unitsPerSecond_);
  // A frame that comes too soon takes the place of the one still waiting: what stays on the
  // screen is always the latest picture, never a stale one.
  if (start - pendingStart_ >= minDelay_) {
    if (!Commit(start, write, error)) return false;
    pendingStart_ = start;
  }
  take();
  return true;
}

// The pending frame has ended at `end`: it joins the held frame when it looks the same, or the
// held frame is written and the pending one is held in its place.
bool FrameTimeline::Commit(int64_t end, const Write& write, std::string& error) {
  if (heldValid_ && held_.rgb == pending_.rgb) {
    heldEnd_ = end;
    return true;
  }
  if (heldValid_ && !write(held_, heldStart_, heldEnd_, error)) return false;
  held_ = pending_;
  heldValid_ = true;
  heldStart_ = pendingStart_;
  heldEnd_ = end;
  return true;
}

bool FrameTimeline::Finish(int64_t end, const Write& write, std::string& error) {
  if (!pendingValid_) {
    error = "no frame was presented, so there is nothing to record";
    return false;
  }
  const int64_t last =
      std::max(pendingStart_ + 1, ToUnits(end - origin_, ticksPerSecond_, unitsPerSecond_));
  if (!Commit(last, write, error)) return false;
  heldValid_ = pendingValid_ = false;
  return write(held_, heldStart_, heldEnd_, error);
}

}  // namespace media
