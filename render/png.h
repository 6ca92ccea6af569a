// PNG output of rendered pictures, for the kit's screenshots and the tests. A picture of text
// mode has at most 16 colours on the screen at once (17 with the black past the end of video
// memory), so pictures are written with a palette of the colours they actually use, in the
// fewest bits a pixel that holds them, and a picture of screen rows is drawn and compressed a
// band of scan lines at a time, so no copy of the whole picture is ever held. Pictures are
// opaque: the alpha of RGBA input is dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "render/font.h"
#include "render/render.h"

namespace render {

// Takes the bytes of the file as they are made; false stops the encoding (the sink says why).
using PngSink = std::function<bool(const uint8_t* bytes, size_t size)>;

// A picture given a scan line at a time as indices into `palette` (0xRRGGBB, 1 to 256
// entries): `line(y, out)` writes the `width` indices of line y into `out`.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::span<const uint32_t> palette;
  std::function<void(int y, uint8_t* out)> line;
};

// Encodes an indexed picture into `sink`, lines in order, with 1, 2, 4 or 8 bits a pixel as the
// palette needs. False with the reason in `error`.
bool EncodeIndexedPng(const IndexedPicture& picture, const PngSink& sink, std::string& error);

// Encodes `width` x `height` pixels of 4 bytes (red, green, blue, alpha), rows packed: with a
// palette when there are at most 256 colours (a frame of any DAC state), else as 8-bit RGB.
// Returns the bytes of the PNG file, or nothing with the reason in `error`.
std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgba, std::string& error);

// Encodes the same and writes it to `path`. Returns false with the reason in `error`.
bool WritePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
              std::string& error);

// The tall picture of screen rows that RenderScreenImage draws, pixel for pixel, encoded band
// by band with a palette of the colours it uses.
std::vector<uint8_t> EncodeScreenPng(const ScreenPicture& picture, std::string& error);
bool WriteScreenPng(const std::filesystem::path& path, const ScreenPicture& picture,
                    std::string& error);

}  // namespace render
