// Reading animated WebPs back for the recorder's tests with libwebp's own demuxing decoder:
// every frame as the canvas a viewer shows after it, with how long it shows, into the same
// Animation as the GIF reader gives (delays here in milliseconds).
#pragma once

#include <webp/demux.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/media/gif_helpers.h"

namespace media_test {

struct WebpAnimation : Animation {
  int loopCount = -1;
  bool lossless = true;  // every frame was coded losslessly
};

inline WebpAnimation ReadWebpAnimation(const std::filesystem::path& path,
                                       bool keepCanvases = true) {
  WebpAnimation a;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    a.error = "libwebp version mismatch";
    return a;
  }
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) {
    a.error = "not an animated WebP libwebp can read";
    return a;
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  a.width = static_cast<int>(info.canvas_width);
  a.height = static_cast<int>(info.canvas_height);
  a.loopCount = static_cast<int>(info.loop_count);
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
      a.error = "frame " + std::to_string(a.frames.size()) + " does not decode";
      WebPAnimDecoderDelete(decoder);
      return a;
    }
    std::vector<uint32_t> canvas = AsRgb(rgba, pixels);
    for (size_t i = 0; i < pixels; ++i) {
      if (rgba[i * 4 + 3] != 0xFF) {
        a.error = "frame " + std::to_string(a.frames.size()) + " is not opaque";
        WebPAnimDecoderDelete(decoder);
        return a;
      }
    }
    ShownFrame f;
    f.digest = Digest(canvas);
    f.delay = timestamp - previous;
    previous = timestamp;
    if (a.frames.empty()) a.first = canvas;
    a.last = canvas;
    if (keepCanvases) f.canvas = std::move(canvas);
    a.frames.push_back(std::move(f));
  }
  WebPAnimDecoderDelete(decoder);
  // Whether each frame was coded losslessly is the demuxer's to tell: its bitstream is VP8L.
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux != nullptr) {
    WebPIterator it;
    if (WebPDemuxGetFrame(demux, 1, &it)) {
      do {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(it.fragment.bytes, it.fragment.size, &features) != VP8_STATUS_OK ||
            features.format != 2) {
          a.lossless = false;
        }
      } while (WebPDemuxNextFrame(&it));
      WebPDemuxReleaseIterator(&it);
    }
    WebPDemuxDelete(demux);
  }
  a.ok = true;
  return a;
}

}  // namespace media_test
