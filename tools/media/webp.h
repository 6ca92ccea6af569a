// The animated WebP writer behind `movrakit record -o FILE.webp`: the frames a FrameTimeline
// keeps, each timed to the millisecond, given whole to libwebp's animation encoder, which
// codes every frame losslessly and finds for itself the rectangle that changed and the pixels
// that can show through from the frame before. The decoded animation shows every pixel exactly
// as the display did. A recording of one picture that never changed is a still picture, as
// the encoder writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/media/timeline.h"

struct WebPAnimEncoder;

namespace media {

constexpr int kMillisPerSecond = 1000;
constexpr int kMaxWebpSide = 16383;  // the widest and tallest picture a WebP holds

struct WebpOptions {
  int width = 0;
  int height = 0;
  int64_t ticksPerSecond = kMillisPerSecond;  // the unit of the times given to AddFrame
  int minDelay = 1;                           // milliseconds a frame shows at least
  bool loop = true;                           // ask viewers to play the animation forever
};

class WebpRecorder final : public Recorder {
 public:
  WebpRecorder() = default;
  ~WebpRecorder() override;
  WebpRecorder(const WebpRecorder&) = delete;
  WebpRecorder& operator=(const WebpRecorder&) = delete;

  // Starts a recording that Finish writes into a temporary file beside `path` and moves into
  // place, so a recording that fails never leaves a half-written file at `path`.
  bool Open(const std::filesystem::path& path, const WebpOptions& options, std::string& error);
  // A frame that appeared at `time` (the first frame's time is the recording's start; times
  // never go backwards): width x height bytes, each an index into `palette` (0xRRGGBB).
  bool AddFrame(const uint8_t* numbers, std::span<const uint32_t> palette, int64_t time,
                std::string& error) override;
  // Ends the recording at `end`, encodes what is still held back and writes the file. Without
  // a single frame nothing is written and false is returned.
  bool Finish(int64_t end, std::string& error) override;
  // Drops the recording and its temporary file.
  void Abandon() override;

  int FramesWritten() const override { return framesWritten_; }
  double SecondsWritten() const override { return millisWritten_ / 1000.0; }
  int64_t MillisecondsWritten() const { return millisWritten_; }

 private:
  bool WriteFrame(const TimelineFrame& frame, int64_t start, int64_t end, std::string& error);
  bool Failed(const std::string& what, std::string& error);

  WebpOptions options_;
  WebPAnimEncoder* encoder_ = nullptr;
  int fd_ = -1;  // the temporary file, open from Open to Finish
  std::filesystem::path path_;
  std::filesystem::path temp_;
  FrameTimeline timeline_;
  FrameTimeline::Write write_;
  std::vector<uint32_t> argb_;  // a frame's pixels as the encoder takes them

  int framesWritten_ = 0;
  int64_t millisWritten_ = 0;
};

}  // namespace media
