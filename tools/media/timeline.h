// What every recording of the display keeps of the frames presented: consecutive identical
// frames become one longer frame, and a frame that would show for less than the recording's
// shortest delay gives way to the one that follows it, so that what stays on the screen is
// always the latest picture. The recorders (GIF, WebP) differ only in how they write a frame;
// this is where they agree on which frames there are and how long each shows.
//
// Times come in the machine's ticks and are kept in the recording's own unit (centiseconds for
// a GIF, milliseconds for a WebP). Each frame's start is rounded on the recording's own clock
// from the first frame's time, so rounding never accumulates and the durations add up to the
// recording's length.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace media {

constexpr int kMaxFps = 70;  // the display's own rate: every presented frame is kept

// `time` in units of `ticksPerSecond`, rounded to the nearest of `unitsPerSecond`.
int64_t ToUnits(int64_t time, int64_t ticksPerSecond, int64_t unitsPerSecond);

// The shortest duration, in units of `unitsPerSecond`, of a recording made at `fps` frames a
// second (1 to kMaxFps): a second over fps, rounded, and at least one unit.
int MinDelayForFps(int fps, int unitsPerSecond);

// A frame as a recorder keeps it: its colour numbers and palette, and its pixels as 0xRRGGBB
// for telling frames apart.
struct TimelineFrame {
  std::vector<uint8_t> numbers;
  std::vector<uint32_t> palette;
  std::vector<uint32_t> rgb;
};

// What `movrakit record` asks of a recorder, whatever the format it writes.
class Recorder {
 public:
  virtual ~Recorder() = default;
  // A frame that appeared at `time` (ticks of the recording's clock; the first frame's time is
  // the recording's start; times never go backwards): a colour number for each pixel, an index
  // into `palette` (0xRRGGBB).
  virtual bool AddFrame(const uint8_t* numbers, std::span<const uint32_t> palette, int64_t time,
                        std::string& error) = 0;
  // Ends the recording at `end`, writes what is still held back and moves the file into
  // place. Without a single frame nothing is written and false is returned.
  virtual bool Finish(int64_t end, std::string& error) = 0;
  // Drops the recording and its temporary file.
  virtual void Abandon() = 0;
  virtual int FramesWritten() const = 0;
  virtual double SecondsWritten() const = 0;
};

class FrameTimeline {
 public:
  // Called with each frame that is final, its start and end in the recording's unit (the first
  // frame starts at 0); false stops the recording with the reason in `error`. The frame is the
  // timeline's to reuse once the call returns.
  using Write =
      std::function<bool(TimelineFrame& frame, int64_t start, int64_t end, std::string& error)>;

  // A new recording of frames of `pixels` pixels.
  void Start(size_t pixels, int64_t ticksPerSecond, int64_t unitsPerSecond, int minDelay);
  // A frame that appeared at `time` (ticks; times never go backwards): a colour number for
  // each pixel, an index into `palette` (0xRRGGBB; a number outside it shows its first colour).
  bool Add(const uint8_t* numbers, std::span<const uint32_t> palette, int64_t time,
           const Write& write, std::string& error);
  // Ends the recording at `end` (ticks) and writes what is still held back. Without a single
  // frame nothing is written and false is returned.
  bool Finish(int64_t end, const Write& write, std::string& error);

 private:
  bool Commit(int64_t end, const Write& write, std::string& error);

  size_t pixels_ = 0;
  int64_t ticksPerSecond_ = 1;
  int64_t unitsPerSecond_ = 1;
  int minDelay_ = 1;
  int64_t origin_ = 0;  // the first frame's time, in ticks
  // The next frame to write: its content is final, its end may still grow.
  TimelineFrame held_;
  bool heldValid_ = false;
  int64_t heldStart_ = 0;
  int64_t heldEnd_ = 0;
  // The latest content, shown from pendingStart_ until something else comes.
  TimelineFrame pending_;
  bool pendingValid_ = false;
  int64_t pendingStart_ = 0;
  std::vector<uint32_t> scratch_;  // a frame's pixels while it is looked at
};

}  // namespace media
