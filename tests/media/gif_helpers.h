// Reading animated GIFs back for the recorder's tests: every frame composited onto the canvas
// as a viewer shows it (transparent pixels leave it as it was), with its delay and the rectangle
// and colour table it was written with.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace media_test {

// A digest of a picture, for comparing long recordings without keeping every frame.
inline uint64_t Digest(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : pixels) {
    h = (h ^ p) * 1099511628211ull;
  }
  return h;
}

struct ShownFrame {
  std::vector<uint32_t> canvas;  // 0xRRGGBB, the whole picture after this frame is drawn
  uint64_t digest = 0;           // of the canvas
  int delay = 0;                 // centiseconds
  int left = 0, top = 0, width = 0, height = 0;
  bool localTable = false;
  int disposal = 0;
  bool transparent = false;  // it has a transparent colour
};

struct Animation {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  bool globalTable = false;
  std::vector<ShownFrame> frames;
  std::vector<uint32_t> first, last;  // the canvas after the first and the last frame

  int TotalDelay() const {
    int total = 0;
    for (const ShownFrame& f : frames) total += f.delay;
    return total;
  }
};

// With `keepCanvases` off only the digests and the first and last canvases are kept.
inline Animation ReadAnimation(const std::filesystem::path& path, bool keepCanvases = true) {
  Animation a;
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) {
    a.error = GifErrorString(code);
    return a;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    a.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return a;
  }
  a.width = gif->SWidth;
  a.height = gif->SHeight;
  a.globalTable = gif->SColorMap != nullptr;
  std::vector<uint32_t> canvas(static_cast<size_t>(a.width) * a.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;  // the canvas shows through
        const GifColorType c = map->Colors[index];
        canvas[static_cast<size_t>(d.Top + y) * a.width + d.Left + x] =
            static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
      }
    }
    ShownFrame f;
    if (keepCanvases) f.canvas = canvas;
    f.digest = Digest(canvas);
    if (i == 0) a.first = canvas;
    a.last = canvas;
    f.delay = gcb.DelayTime;
    f.left = d.Left;
    f.top = d.Top;
    f.width = d.Width;
    f.height = d.Height;
    f.localTable = d.ColorMap != nullptr;
    f.disposal = gcb.DisposalMode;
    f.transparent = gcb.TransparentColor != NO_TRANSPARENT_COLOR;
    a.frames.push_back(std::move(f));
  }
  DGifCloseFile(gif, &code);
  a.ok = true;
  return a;
}

// An RGBA picture as the reader above gives pictures back.
inline std::vector<uint32_t> AsRgb(const uint8_t* rgba, size_t pixels) {
  std::vector<uint32_t> out(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    out[i] = static_cast<uint32_t>(rgba[i * 4]) << 16 | rgba[i * 4 + 1] << 8 | rgba[i * 4 + 2];
  }
  return out;
}

}  // namespace media_test
