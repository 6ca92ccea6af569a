// PNG output of rendered pictures, for the kit's screenshots and the tests. Pictures are
// opaque, so the alpha of the RGBA input is dropped and the file holds 8-bit RGB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace render {

// Encodes `width` x `height` pixels of 4 bytes (red, green, blue, alpha), rows packed. Returns
// the bytes of the PNG file, or nothing with the reason in `error`.
std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgba, std::string& error);

// Encodes the same and writes it to `path`. Returns false with the reason in `error`.
bool WritePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
              std::string& error);

}  // namespace render
