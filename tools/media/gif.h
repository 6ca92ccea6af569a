// The animated GIF writer behind `movrakit record`. It takes every frame the display presents,
// with the time it appeared, and writes only what a viewer needs to see the same thing: the
// frames a FrameTimeline keeps (identical ones merged, those shorter than the shortest delay
// browsers honour folded into the next), each carrying only the rectangle that changed since
// the previous one (drawn over it, never disposed), where the pixels inside the rectangle that
// stay as they were, in runs of a few cells, are left transparent so that the previous frame
// shows through them.
//
// Delays are whole centiseconds, each frame's start rounded on the recording's own clock. Frames
// come as colour numbers with the frame's own palette (a text-mode frame has at most 17 colours),
// so a frame's colour table is made from its palette without looking any pixel's colour up and
// nothing is dithered: the first frame's colours become the global table, and a frame with a
// colour the global table lacks (a fade step) brings a table of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/media/timeline.h"

struct GifFileType;

namespace media {

constexpr int kMaxGifDelay = 65535;  // centiseconds: the 16-bit delay field of a frame
constexpr int kMaxGifColours = 256;  // entries of a colour table
constexpr int kCentisPerSecond = 100;
// Browsers stretch delays under 2 cs to 10 cs, so by default nothing is shown for less.
constexpr int kDefaultFps = 50;

struct GifOptions {
  int width = 0;
  int height = 0;
  int64_t ticksPerSecond = kCentisPerSecond;  // the unit of the times given to AddFrame
  int minDelay = 2;                           // centiseconds a frame shows at least
  bool loop = true;                           // ask viewers to play the animation forever
  bool fullFrames = false;  // write every frame whole, without rectangles or transparency
};

// A rectangle of pixels; an empty one has no width or height.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding every pixel where the RGBA pictures `a` and `b` differ.
Rect ChangedRect(const uint8_t* a, const uint8_t* b, int width, int height);

// `time` in units of `ticksPerSecond`, rounded to the nearest centisecond.
inline int64_t Centiseconds(int64_t time, int64_t ticksPerSecond) {
  return ToUnits(time, ticksPerSecond, kCentisPerSecond);
}

// The shortest delay of a GIF made at `fps` frames a second (1 to kMaxFps): 100 / fps
// rounded, so 50 gives 2 cs and 70 gives 1 cs, which keeps every frame of the 70 Hz display.
inline int MinDelayForFps(int fps) {
  return MinDelayForFps(fps, kCentisPerSecond);
}

class GifRecorder final : public Recorder {
 public:
  GifRecorder() = default;
  ~GifRecorder() override;
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Starts a recording into a temporary file beside `path`; Finish moves it into place, so a
  // recording that fails never leaves a half-written file at `path`.
  bool Open(const std::filesystem::path& path, const GifOptions& options, std::string& error);
  // A frame that appeared at `time` (the first frame's time is the recording's start; times
  // never go backwards): width x height bytes, each an index into `palette` (0xRRGGBB, at most
  // 256 entries).
  bool AddFrame(const uint8_t* numbers, std::span<const uint32_t> palette, int64_t time,
                std::string& error) override;
  // Ends the recording at `end`, writes what is still held back and moves the file into
  // place. Without a single frame nothing is written and false is returned.
  bool Finish(int64_t end, std::string& error) override;
  // Drops the recording and its temporary file.
  void Abandon() override;

  int FramesWritten() const override { return framesWritten_; }
  double SecondsWritten() const override { return centisWritten_ / 100.0; }
  int64_t CentisecondsWritten() const { return centisWritten_; }

 private:
  bool WriteFrame(TimelineFrame& frame, int64_t start, int64_t end, std::string& error);
  bool WriteImage(const TimelineFrame& frame, const Rect& rect, int delay, std::string& error);
  bool Failed(const std::string& what, int code, std::string& error);

  GifOptions options_;
  GifFileType* gif_ = nullptr;
  std::filesystem::path path_;
  std::filesystem::path temp_;
  size_t framePixels_ = 0;
  bool screenWritten_ = false;
  std::vector<uint32_t> global_;  // the global colour table, 0xRRGGBB
  FrameTimeline timeline_;
  FrameTimeline::Write write_;

  // What the animation shows after the frames written so far, 0xRRGGBB.
  std::vector<uint32_t> canvas_;
  bool canvasValid_ = false;
  std::vector<uint8_t> pixels_;  // a frame's table entries while it is written

  int framesWritten_ = 0;
  int64_t centisWritten_ = 0;
};

}  // namespace media
