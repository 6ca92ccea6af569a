// The GIF writer: frame merging, changed rectangles, exact colour tables and giflib output.
#include "tools/media/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace media {

namespace {

constexpr int kBytesPerPixel = 4;
constexpr int kColourResolution = 8;  // bits of each colour component
constexpr char kLoopApplication[] = "NETSCAPE2.0";
constexpr int kLoopApplicationSize = 11;
constexpr uint8_t kLoopForever[3] = {1, 0, 0};  // sub-block 1, repeat count 0 = forever

uint32_t PixelAt(const uint8_t* rgba, size_t index) {
  uint32_t p;
  std::memcpy(&p, rgba + index * kBytesPerPixel, sizeof p);
  return p;
}

// Unchanged pixels are left transparent only in runs at least this long: a lone unchanged
// pixel among changed ones would only break the runs the compressor codes best.
constexpr int kMinTransparentRun = 32;

GifColorType ToGifColourRgb(uint32_t rgb) {
  return GifColorType{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                      static_cast<uint8_t>(rgb)};
}

// A colour table holds a power of two entries, at least two, and here one more than the
// colours where there is room, for the transparent pixels.
ColorMapObject* MakeColourMap(const std::vector<uint32_t>& colours) {
  int size = 2;
  while (size < static_cast<int>(colours.size()) + 1 && size < kMaxGifColours) size *= 2;
  std::vector<GifColorType> entries(static_cast<size_t>(size), GifColorType{0, 0, 0});
  for (size_t i = 0; i < colours.size(); ++i) entries[i] = ToGifColourRgb(colours[i]);
  return GifMakeMapObject(size, entries.data());
}

}  // namespace

Rect ChangedRect(const uint8_t* a, const uint8_t* b, int width, int height) {
  const size_t rowBytes = static_cast<size_t>(width) * kBytesPerPixel;
  int top = 0;
  while (top < height && std::memcmp(a + top * rowBytes, b + top * rowBytes, rowBytes) == 0) ++top;
  if (top == height) return Rect{};
  int bottom = height - 1;
  while (std::memcmp(a + bottom * rowBytes, b + bottom * rowBytes, rowBytes) == 0) --bottom;
  int left = width;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    for (int x = 0; x < left; ++x) {
      if (PixelAt(a, row + x) != PixelAt(b, row + x)) {
        left = x;
        break;
      }
    }
    for (int x = width - 1; x > right; --x) {
      if (PixelAt(a, row + x) != PixelAt(b, row + x)) {
        right = x;
        break;
      }
    }
  }
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

GifRecorder::~GifRecorder() {
  Abandon();
}

bool GifRecorder::Open(const std::filesystem::path& path, const GifOptions& options,
                       std::string& error) {
  Abandon();
  if (options.width <= 0 || options.height <= 0 || options.width > 65535 ||
      options.height > 65535 || options.ticksPerSecond <= 0) {
    error = "a GIF needs a size from 1x1 to 65535x65535";
    return false;
  }
  options_ = options;
  options_.minDelay = std::max(1, options.minDelay);
  path_ = path;
  temp_ = path;
  temp_ += ".part" + std::to_string(getpid());
  // The file is made with the usual permissions (giflib's own opening would make it private).
  const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  int code = 0;
  gif_ = EGifOpenFileHandle(fd, &code);
  if (gif_ == nullptr) {
    close(fd);
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    error = "cannot write " + path.string() + ": " + GifErrorString(code);
    return false;
  }
  EGifSetGifVersion(gif_, true);
  framePixels_ = static_cast<size_t>(options.width) * options.height;
  screenWritten_ = false;
  global_.clear();
  canvasValid_ = false;
  timeline_.Start(framePixels_, options.ticksPerSecond, kCentisPerSecond, options_.minDelay);
  write_ = [this](TimelineFrame& frame, int64_t start, int64_t end, std::string& why) {
    return WriteFrame(frame, start, end, why);
  };
  framesWritten_ = 0;
  centisWritten_ = 0;
  return true;
}

void GifRecorder::Abandon() {
  if (gif_ == nullptr) return;
  int code = 0;
  EGifCloseFile(gif_, &code);
  gif_ = nullptr;
  std::error_code ec;
  std::filesystem::remove(temp_, ec);
}

bool GifRecorder::Failed(const std::string& what, int code, std::string& error) {
  error = "cannot write " + path_.string() + ": " + what + ": " + GifErrorString(code);
  Abandon();
  return false;
}

bool GifRecorder::AddFrame(const uint8_t* numbers, std::span<const uint32_t> palette, int64_t time,
                           std::string& error) {
  if (gif_ == nullptr) {
    error = "the recording is not open";
    return false;
  }
  if (palette.empty() || palette.size() > kMaxGifColours) {
    error = "a frame's palette has " + std::to_string(palette.size()) +
            " colours; a GIF's colour table holds 1 to 256";
    Abandon();
    return false;
  }
  if (!timeline_.Add(numbers, palette, time, write_, error)) {
    Abandon();
    return false;
  }
  return true;
}

bool GifRecorder::Finish(int64_t end, std::string& error) {
  if (gif_ == nullptr) {
    error = "the recording is not open";
    return false;
  }
  if (!timeline_.Finish(end, write_, error)) {
    Abandon();
    return false;
  }
  int code = 0;
  const int closed = EGifCloseFile(gif_, &code);
  gif_ = nullptr;
  std::error_code ec;
  if (closed != GIF_OK) {
    std::filesystem::remove(temp_, ec);
    error = "cannot write " + path_.string() + ": " + GifErrorString(code);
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

bool GifRecorder::WriteFrame(TimelineFrame& frame, int64_t start, int64_t end, std::string& error) {
  const int width = options_.width;
  const int height = options_.height;
  const auto bytes = [](const std::vector<uint32_t>& v) {
    return reinterpret_cast<const uint8_t*>(v.data());
  };
  Rect rect = canvasValid_ && !options_.fullFrames
                  ? ChangedRect(bytes(canvas_), bytes(frame.rgb), width, height)
                  : Rect{0, 0, width, height};
  // Merging leaves no frame equal to the one before; a lone pixel keeps the file valid anyway.
  if (rect.Empty()) rect = Rect{0, 0, 1, 1};
  int64_t delay = end - start;
  // A frame longer than one delay field holds is continued by single unchanged pixels.
  bool first = true;
  do {
    const int part = static_cast<int>(std::min<int64_t>(delay, kMaxGifDelay));
    if (!WriteImage(frame, first ? rect : Rect{rect.x, rect.y, 1, 1}, part, error)) return false;
    delay -= part;
    first = false;
  } while (delay > 0);
  canvas_.swap(frame.rgb);
  canvasValid_ = true;
  return true;
}

bool GifRecorder::WriteImage(const TimelineFrame& frame, const Rect& rect, int delay,
                             std::string& error) {
  const size_t width = static_cast<size_t>(options_.width);
  const std::vector<uint32_t>& palette = frame.palette;
  // The palette entries the rectangle uses, and the distinct colours among them: a look-up
  // table per palette entry, so no pixel's colour is ever searched for.
  std::array<bool, kMaxGifColours> used{};
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* row = frame.numbers.data() + y * width + rect.x;
    for (int x = 0; x < rect.width; ++x) used[row[x]] = true;
  }
  std::vector<uint32_t> colours;
  std::array<uint8_t, kMaxGifColours> entryOf{};
  for (size_t i = 0; i < palette.size(); ++i) {
    if (!used[i]) continue;
    const auto it = std::find(colours.begin(), colours.end(), palette[i]);
    entryOf[i] = static_cast<uint8_t>(it - colours.begin());
    if (it == colours.end()) colours.push_back(palette[i]);
  }
  if (!screenWritten_) {
    global_ = colours;
    ColorMapObject* map = MakeColourMap(global_);
    const int put =
        EGifPutScreenDesc(gif_, options_.width, options_.height, kColourResolution, 0, map);
    GifFreeMapObject(map);
    if (put != GIF_OK) return Failed("the screen", gif_->Error, error);
    if (options_.loop) {
      if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
          EGifPutExtensionBlock(gif_, kLoopApplicationSize, kLoopApplication) != GIF_OK ||
          EGifPutExtensionBlock(gif_, sizeof kLoopForever, kLoopForever) != GIF_OK ||
          EGifPutExtensionTrailer(gif_) != GIF_OK) {
        return Failed("the loop block", gif_->Error, error);
      }
    }
    screenWritten_ = true;
  }
  // The frame's colours as entries of the global table, where it has them all.
  bool useGlobal = true;
  for (size_t i = 0; i < palette.size() && useGlobal; ++i) {
    if (!used[i]) continue;
    const auto it = std::find(global_.begin(), global_.end(), palette[i]);
    if (it == global_.end()) {
      useGlobal = false;
    } else {
      entryOf[i] = static_cast<uint8_t>(it - global_.begin());
    }
  }
  if (!useGlobal) {
    for (size_t i = 0; i < palette.size(); ++i) {
      if (used[i]) {
        entryOf[i] = static_cast<uint8_t>(std::find(colours.begin(), colours.end(), palette[i]) -
                                          colours.begin());
      }
    }
  }
  const size_t tableColours = useGlobal ? global_.size() : colours.size();
  // The transparent entry is the one after the colours, where the table has room for it.
  const bool canSeeThrough =
      canvasValid_ && !options_.fullFrames && tableColours < static_cast<size_t>(kMaxGifColours);
  const auto transparent = static_cast<GifPixelType>(tableColours);

  std::vector<GifPixelType>& pixels = pixels_;
  pixels.resize(static_cast<size_t>(rect.width) * rect.height);
  bool seeThrough = false;
  for (int y = 0; y < rect.height; ++y) {
    const size_t at = (rect.y + y) * width + rect.x;
    const uint8_t* row = frame.numbers.data() + at;
    GifPixelType* out = pixels.data() + static_cast<size_t>(y) * rect.width;
    for (int x = 0; x < rect.width; ++x) out[x] = entryOf[row[x]];
    if (!canSeeThrough) continue;
    const uint32_t* now = frame.rgb.data() + at;
    const uint32_t* before = canvas_.data() + at;
    for (int x = 0; x < rect.width;) {
      if (now[x] != before[x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < rect.width && now[end] == before[end]) ++end;
      if (end - x >= kMinTransparentRun) {
        std::fill(out + x, out + end, transparent);
        seeThrough = true;
      }
      x = end;
    }
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = seeThrough ? transparent : NO_TRANSPARENT_COLOR;
  GifByteType block[4];
  const size_t blockSize = EGifGCBToExtension(&control, block);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(blockSize), block) !=
      GIF_OK) {
    return Failed("a frame's delay", gif_->Error, error);
  }
  ColorMapObject* local = useGlobal ? nullptr : MakeColourMap(colours);
  // The library keeps its own copy of the last local table and drops that copy without
  // freeing it when a frame comes without one; free it here instead.
  if (local == nullptr && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  const int put = EGifPutImageDesc(gif_, rect.x, rect.y, rect.width, rect.height, false, local);
  if (local != nullptr) GifFreeMapObject(local);
  if (put != GIF_OK) return Failed("a frame", gif_->Error, error);
  if (EGifPutLine(gif_, pixels.data(), static_cast<int>(pixels.size())) != GIF_OK) {
    return Failed("a frame's pixels", gif_->Error, error);
  }
  ++framesWritten_;
  centisWritten_ += delay;
  return true;
}

}  // namespace media
