// The WebP writer: the timeline's frames handed to libwebp's animation encoder, lossless, and
// the assembled file written beside its name and moved into place.
#include "tools/media/webp.h"

#include <fcntl.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace media {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// How hard the encoder works, chosen on the README's tour (572 distinct frames at 70 Hz): with
// every way of coding each frame tried (the changed rectangle or the whole frame, drawn over
// the last one or onto a cleared canvas) the tour takes a quarter less space than with the
// encoder's quick choice, at about twice the time; key frames are never forced, as nobody seeks
// in a recording. A text-mode frame is a few colours in repeated glyph shapes, which the
// lossless coder catches at a middle effort: efforts 5 and 6 make it no smaller and take from
// twice to forty times as long.
constexpr int kMethod = 4;
constexpr float kQuality = 90;

// The largest timestamp the encoder takes, in milliseconds: 24 days of recording.
constexpr int64_t kMaxMillis = std::numeric_limits<int>::max();

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

WebpRecorder::~WebpRecorder() {
  Abandon();
}

bool WebpRecorder::Open(const std::filesystem::path& path, const WebpOptions& options,
                        std::string& error) {
  Abandon();
  if (options.width <= 0 || options.height <= 0 || options.width > kMaxWebpSide ||
      options.height > kMaxWebpSide || options.ticksPerSecond <= 0) {
    error = "a WebP needs a size from 1x1 to " + std::to_string(kMaxWebpSide) + "x" +
            std::to_string(kMaxWebpSide);
    return false;
  }
  options_ = options;
  options_.minDelay = std::max(1, options.minDelay);
  path_ = path;
  temp_ = path;
  temp_ += ".part" + std::to_string(getpid());
  fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  WebPAnimEncoderOptions encoding;
  if (!WebPAnimEncoderOptionsInit(&encoding)) {
    Abandon();
    error = "the WebP library on this system is not the one movrakit was built with";
    return false;
  }
  encoding.anim_params.loop_count = options.loop ? 0 : 1;
  encoding.anim_params.bgcolor = kOpaque;
  encoding.allow_mixed = 0;
  encoding.minimize_size = 1;
  encoding.kmin = 0;
  encoding.kmax = 0;
  encoder_ = WebPAnimEncoderNew(options.width, options.height, &encoding);
  if (encoder_ == nullptr) {
    Abandon();
    error = "cannot start the WebP encoder: out of memory";
    return false;
  }
  timeline_.Start(static_cast<size_t>(options.width) * options.height, options.ticksPerSecond,
                  kMillisPerSecond, options_.minDelay);
  write_ = [this](TimelineFrame& frame, int64_t start, int64_t end, std::string& why) {
    return WriteFrame(frame, start, end, why);
  };
  framesWritten_ = 0;
  millisWritten_ = 0;
  return true;
}

void WebpRecorder::Abandon() {
  if (encoder_ != nullptr) {
    WebPAnimEncoderDelete(encoder_);
    encoder_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
}

bool WebpRecorder::Failed(const std::string& what, std::string& error) {
  error = "cannot write " + path_.string() + ": " + what;
  if (encoder_ != nullptr) {
    const char* why = WebPAnimEncoderGetError(encoder_);
    if (why != nullptr && *why != '\0') error += std::string(": ") + why;
  }
  Abandon();
  return false;
}

bool WebpRecorder::AddFrame(const uint8_t* numbers, std::span<const uint32_t> palette, int64_t time,
                            std::string& error) {
  if (encoder_ == nullptr) {
    error = "the recording is not open";
    return false;
  }
  if (palette.empty()) {
    error = "a frame has no palette";
    Abandon();
    return false;
  }
  if (!timeline_.Add(numbers, palette, time, write_, error)) {
    Abandon();
    return false;
  }
  return true;
}

bool WebpRecorder::WriteFrame(const TimelineFrame& frame, int64_t start, int64_t end,
                              std::string& error) {
  if (end > kMaxMillis) return Failed("a recording longer than 24 days", error);
  WebPConfig config;
  if (!WebPConfigInit(&config)) return Failed("the WebP library's settings", error);
  config.lossless = 1;
  config.method = kMethod;
  config.quality = kQuality;
  config.exact = 1;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return Failed("the WebP library's picture", error);
  picture.use_argb = 1;
  picture.width = options_.width;
  picture.height = options_.height;
  // The encoder reads the frame where it lies: 0xAARRGGBB words, rows packed.
  argb_.resize(frame.rgb.size());
  for (size_t i = 0; i < frame.rgb.size(); ++i) argb_[i] = kOpaque | frame.rgb[i];
  picture.argb = argb_.data();
  picture.argb_stride = options_.width;
  const int added = WebPAnimEncoderAdd(encoder_, &picture, static_cast<int>(start), &config);
  if (!added) return Failed("a frame", error);
  ++framesWritten_;
  millisWritten_ += end - start;
  return true;
}

bool WebpRecorder::Finish(int64_t end, std::string& error) {
  if (encoder_ == nullptr) {
    error = "the recording is not open";
    return false;
  }
  if (!timeline_.Finish(end, write_, error)) {
    Abandon();
    return false;
  }
  // The end of the last frame closes the animation.
  if (!WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(millisWritten_), nullptr)) {
    return Failed("the last frame's end", error);
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder_, &data)) {
    WebPDataClear(&data);
    return Failed("the animation", error);
  }
  const bool wrote = WriteAll(fd_, data.bytes, data.size);
  const int writeError = errno;
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  std::error_code ec;
  if (!wrote || !closed) {
    std::filesystem::remove(temp_, ec);
    error = "cannot write " + path_.string() + ": " + std::strerror(wrote ? errno : writeError);
    return false;
  }
  std::filesystem::rename(temp_, path_, ec);
  if (ec) {
    std::filesystem::remove(temp_, ec);
    error = "cannot move the recording to " + path_.string();
    return false;
  }
  return true;
}

}  // namespace media
