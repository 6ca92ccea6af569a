// PNG encoding through libpng's simplified interface, which reports failures in the image
// record instead of jumping out of the caller, so no libpng error handling leaks into ours.
#include "render/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace render {

namespace {

// PNG allows 2^31 - 1 in either direction; libpng's readers refuse more than a million rows
// or columns unless told otherwise, so nothing larger is written.
constexpr int kMaxPngSide = 1'000'000;

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgba, std::string& error) {
  if (width <= 0 || height <= 0 || width > kMaxPngSide || height > kMaxPngSide) {
    error = "cannot encode a " + std::to_string(width) + "x" + std::to_string(height) +
            " picture as PNG";
    return {};
  }
  if (!rgba) {
    error = "no pixels to encode";
    return {};
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    error = std::string("PNG encoding failed: ") + image.message;
    png_image_free(&image);
    return {};
  }
  out.resize(size);
  return out;
}

bool WritePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
              std::string& error) {
  std::vector<uint8_t> bytes = EncodePng(width, height, rgba, error);
  if (bytes.empty()) return false;
  const std::string name = path.string();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "wb"), &std::fclose);
  if (!file) {
    error = "cannot create " + name + ": " + std::strerror(errno);
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0) {
    error = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace render
