// The PNG encoder: the chunks written here, the image data compressed with zlib as the rows
// come, each filled output buffer sent on as one IDAT chunk. Rows are left unfiltered: for
// palette pictures of text the compressor finds the repeats of glyph lines and of whole scan
// lines by itself, and filtering would only cost time (on art, Up for every line came out 15 to
// 57 % larger, and Up only for a line the same as the one above up to 15 % larger).
#include "render/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace render {

namespace {

// PNG allows 2^31 - 1 in either direction; libpng's readers refuse more than a million rows
// or columns unless told otherwise, so nothing larger is written.
constexpr int kMaxPngSide = 1'000'000;
constexpr int kMaxPaletteSize = 256;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kColourTypePalette = 3;
constexpr uint8_t kFilterNone = 0;
// The compressor's settings, chosen on text-mode art: a lazy match search that looks at up to
// 256 earlier places for a match (art repeats whole glyph lines, and the longest match is often
// far down the list) and stops at the longest match deflate allows. Where the picture
// compresses less than 16 to 1 over the last few kilobytes of output (every cell a colour of
// its own) the long search finds nothing better and only costs time, so it looks at 32 places
// until the picture compresses well again. Longer searches (384, 512) make art 3 to 8 % smaller
// but take a third longer; the other strategies (filtered, run lengths) and a larger hash
// table (memory level 9) make it no smaller.
constexpr int kCompressionLevel = 6;
constexpr int kGoodMatch = 8;
constexpr int kLazyMatch = 8;
constexpr int kNiceMatch = 258;
constexpr int kLongSearch = 256;
constexpr int kShortSearch = 32;
constexpr uint64_t kWellCompressed = 16;  // input bytes for each byte of output
constexpr uLong kBandOutput = 4096;       // the compressed bytes over which it is judged
constexpr size_t kChunkBytes = 1 << 16;   // the compressed data sent on in one IDAT chunk
constexpr size_t kBandBytes = 1 << 15;    // the rows given to the compressor at once

void PutBigEndian(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

bool PutChunk(const PngSink& sink, const char type[4], const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBigEndian(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  uint8_t tail[4];
  PutBigEndian(tail, static_cast<uint32_t>(crc));
  return sink(head, sizeof head) && (size == 0 || sink(data, size)) && sink(tail, sizeof tail);
}

// What the image data of one picture is made of.
struct Layout {
  int width = 0;
  int height = 0;
  uint8_t colourType = kColourTypePalette;
  uint8_t bitDepth = 8;
  std::span<const uint32_t> palette;  // for palette pictures
  size_t rowBytes = 0;                // one packed row, without its filter byte
};

uint8_t BitsForPalette(size_t entries) {
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

// Writes the whole file; `row(y, out)` gives packed row y, `rowBytes` bytes.
bool Encode(const Layout& layout, const std::function<void(int, uint8_t*)>& row,
            const PngSink& sink, std::string& error) {
  if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxPngSide ||
      layout.height > kMaxPngSide) {
    error = "cannot encode a " + std::to_string(layout.width) + "x" +
            std::to_string(layout.height) + " picture as PNG";
    return false;
  }
  const auto failed = [&] {
    if (error.empty()) error = "cannot write the PNG";
    return false;
  };
  if (!sink(kSignature, sizeof kSignature)) return failed();
  uint8_t header[13] = {};
  PutBigEndian(header, static_cast<uint32_t>(layout.width));
  PutBigEndian(header + 4, static_cast<uint32_t>(layout.height));
  header[8] = layout.bitDepth;
  header[9] = layout.colourType;
  if (!PutChunk(sink, "IHDR", header, sizeof header)) return failed();
  if (layout.colourType == kColourTypePalette) {
    std::vector<uint8_t> plte;
    for (uint32_t c : layout.palette) {
      plte.insert(plte.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c)});
    }
    if (!PutChunk(sink, "PLTE", plte.data(), plte.size())) return failed();
  }

  z_stream z{};
  int search = kLongSearch;
  if (deflateInit(&z, kCompressionLevel) != Z_OK ||
      deflateTune(&z, kGoodMatch, kLazyMatch, kNiceMatch, search) != Z_OK) {
    error = "cannot start the PNG's compressor";
    return false;
  }
  std::unique_ptr<z_stream, int (*)(z_stream*)> owned(&z, &deflateEnd);
  // Rows are handed to the compressor a band at a time: it works through a large input with
  // much less overhead than through one row per call.
  const size_t filteredRow = layout.rowBytes + 1;
  const int bandRows = static_cast<int>(std::max<size_t>(1, kBandBytes / filteredRow));
  std::vector<uint8_t> band(filteredRow * static_cast<size_t>(bandRows));
  std::vector<uint8_t> out(kChunkBytes);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Compresses what is in `z`'s input, sending each full output buffer on as a chunk.
  const auto pump = [&](int flush) {
    for (;;) {
      const int result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) return false;
      if (z.avail_out == 0 || (flush == Z_FINISH && result == Z_STREAM_END)) {
        const size_t used = out.size() - z.avail_out;
        if (used > 0 && !PutChunk(sink, "IDAT", out.data(), used)) return false;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (result == Z_STREAM_END) return true;
        continue;
      }
      if (z.avail_in == 0 && flush != Z_FINISH) return true;
    }
  };
  uint64_t bandIn = 0;
  uint64_t bandOut = 0;
  for (int y = 0; y < layout.height; y += bandRows) {
    const int rows = std::min(bandRows, layout.height - y);
    for (int r = 0; r < rows; ++r) {
      uint8_t* filtered = band.data() + static_cast<size_t>(r) * filteredRow;
      filtered[0] = kFilterNone;
      row(y + r, filtered + 1);
    }
    z.next_in = band.data();
    z.avail_in = static_cast<uInt>(filteredRow * static_cast<size_t>(rows));
    if (!pump(Z_NO_FLUSH)) return failed();
    if (z.total_out - bandOut >= kBandOutput) {
      const bool well = z.total_in - bandIn >= kWellCompressed * (z.total_out - bandOut);
      const int wanted = well ? kLongSearch : kShortSearch;
      if (wanted != search) {
        search = wanted;
        deflateTune(&z, kGoodMatch, kLazyMatch, kNiceMatch, search);
      }
      bandIn = z.total_in;
      bandOut = z.total_out;
    }
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  if (!pump(Z_FINISH)) return failed();
  if (!PutChunk(sink, "IEND", nullptr, 0)) return failed();
  return true;
}

// Packs `width` indices of `bits` bits each into bytes, the leftmost pixel in the high bits.
void PackIndices(const uint8_t* indices, int width, uint8_t bits, uint8_t* out) {
  if (bits == 8) {
    std::memcpy(out, indices, static_cast<size_t>(width));
    return;
  }
  const int perByte = 8 / bits;
  const int whole = width / perByte;
  if (bits == 4) {
    for (int i = 0; i < whole; ++i)
      out[i] = static_cast<uint8_t>(indices[2 * i] << 4 | indices[2 * i + 1]);
  } else {
    for (int i = 0; i < whole; ++i) {
      uint8_t b = 0;
      for (int k = 0; k < perByte; ++k)
        b = static_cast<uint8_t>(b << bits | indices[i * perByte + k]);
      out[i] = b;
    }
  }
  const int rest = width - whole * perByte;
  if (rest > 0) {
    uint8_t b = 0;
    for (int k = 0; k < perByte; ++k) {
      b = static_cast<uint8_t>(b << bits | (k < rest ? indices[whole * perByte + k] : 0));
    }
    out[whole] = b;
  }
}

size_t PackedRowBytes(int width, uint8_t bits, int channels) {
  return (static_cast<size_t>(width) * bits * channels + 7) / 8;
}

PngSink AppendTo(std::vector<uint8_t>& bytes) {
  return [&bytes](const uint8_t* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  };
}

// Writes through `encode` into a temporary file beside `path` and moves it into place, so a
// failed encoding never leaves a half-written picture at `path`.
bool WriteThrough(const std::filesystem::path& path, std::string& error,
                  const std::function<bool(const PngSink&, std::string&)>& encode) {
  const std::string name = path.string();
  std::filesystem::path temp = path;
  temp += ".part";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  int writeError = 0;
  const PngSink sink = [&](const uint8_t* data, size_t size) {
    if (writeError == 0 && std::fwrite(data, 1, size, file) != size) writeError = errno;
    return writeError == 0;
  };
  std::string why;
  const bool encoded = encode(sink, why);
  if (std::fclose(file) != 0 && writeError == 0) writeError = errno;
  std::error_code ec;
  if (encoded && writeError == 0) {
    std::filesystem::rename(temp, path, ec);
    if (!ec) return true;
    why = "cannot write " + name + ": " + ec.message();
  } else if (writeError != 0) {
    why = "cannot write " + name + ": " + std::strerror(writeError);
  }
  std::filesystem::remove(temp, ec);
  error = why;
  return false;
}

// The colours of an RGBA picture, when there are no more than a palette holds, and each
// pixel's index into them.
class ColourTable {
 public:
  // Adds the colours of `pixels`; false once there are more than kMaxPaletteSize.
  bool Add(const uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
      if (Find(Rgb(rgba + i * 4)) < 0) return false;
    }
    return true;
  }
  // The index of colour `rgb`, added if it is new; -1 when the table is full.
  int Find(uint32_t rgb) {
    if (haveLast_ && rgb == lastColour_) return lastIndex_;
    size_t slot = (rgb * 2654435761u) >> 23;  // 9 bits: 512 slots for 256 colours
    while (slots_[slot] != 0) {
      if (colours_[slots_[slot] - 1] == rgb) return Remember(rgb, slots_[slot] - 1);
      slot = (slot + 1) % slots_.size();
    }
    if (colours_.size() == kMaxPaletteSize) return -1;
    colours_.push_back(rgb);
    slots_[slot] = static_cast<uint16_t>(colours_.size());
    return Remember(rgb, static_cast<int>(colours_.size()) - 1);
  }
  const std::vector<uint32_t>& Colours() const { return colours_; }

  static uint32_t Rgb(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }

 private:
  int Remember(uint32_t rgb, int index) {
    haveLast_ = true;
    lastColour_ = rgb;
    lastIndex_ = index;
    return index;
  }
  std::vector<uint32_t> colours_;
  std::array<uint16_t, 512> slots_{};  // 1 + the colour's index, 0 for an empty slot
  bool haveLast_ = false;
  uint32_t lastColour_ = 0;
  int lastIndex_ = 0;
};

bool EncodeRgba(int width, int height, const uint8_t* rgba, const PngSink& sink,
                std::string& error) {
  if (width <= 0 || height <= 0 || width > kMaxPngSide || height > kMaxPngSide) {
    error = "cannot encode a " + std::to_string(width) + "x" + std::to_string(height) +
            " picture as PNG";
    return false;
  }
  if (!rgba) {
    error = "no pixels to encode";
    return false;
  }
  const size_t rowPixels = static_cast<size_t>(width);
  ColourTable table;
  if (table.Add(rgba, rowPixels * static_cast<size_t>(height))) {
    std::vector<uint8_t> indices(rowPixels);
    IndexedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.palette = table.Colours();
    picture.line = [&](int y, uint8_t* out) {
      const uint8_t* p = rgba + static_cast<size_t>(y) * rowPixels * 4;
      for (size_t x = 0; x < rowPixels; ++x) {
        out[x] = static_cast<uint8_t>(table.Find(ColourTable::Rgb(p + x * 4)));
      }
    };
    return EncodeIndexedPng(picture, sink, error);
  }
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = kColourTypeRgb;
  layout.bitDepth = 8;
  layout.rowBytes = PackedRowBytes(width, 8, 3);
  return Encode(
      layout,
      [&](int y, uint8_t* out) {
        const uint8_t* p = rgba + static_cast<size_t>(y) * rowPixels * 4;
        for (size_t x = 0; x < rowPixels; ++x) std::memcpy(out + x * 3, p + x * 4, 3);
      },
      sink, error);
}

// A screen picture as an indexed one: the palette holds the colours it uses, in colour-number
// order, and each drawn line's colour numbers are mapped to their entries.
bool EncodeScreen(const ScreenPicture& picture, const PngSink& sink, std::string& error) {
  if (!CheckScreenPicture(picture, error)) return false;
  const std::array<uint32_t, 16> colours =
      picture.colours != nullptr ? *picture.colours : DefaultColours();
  const uint16_t used = UsedColours(picture);
  std::vector<uint32_t> palette;
  std::array<uint8_t, 16> entry{};
  for (int k = 0; k < 16; ++k) {
    if (!(used & (1u << k))) continue;
    entry[k] = static_cast<uint8_t>(palette.size());
    palette.push_back(colours[k]);
  }
  // Pictures of 8-dot cells in 4-bit pixels, the most common kind, are drawn straight into
  // the packed rows, a cell line four bytes at a time.
  if (!picture.options.nineDots && BitsForPalette(palette.size()) == 4) {
    Layout layout;
    layout.width = picture.Width();
    layout.height = picture.Height();
    layout.colourType = kColourTypePalette;
    layout.bitDepth = 4;
    layout.palette = palette;
    layout.rowBytes = PackedRowBytes(layout.width, layout.bitDepth, 1);
    return Encode(
        layout, [&](int y, uint8_t* out) { DrawScreenLinePacked(picture, y, entry, out); }, sink,
        error);
  }
  IndexedPicture indexed;
  indexed.width = picture.Width();
  indexed.height = picture.Height();
  indexed.palette = palette;
  indexed.line = [&](int y, uint8_t* out) { DrawScreenLine(picture, y, entry, out); };
  return EncodeIndexedPng(indexed, sink, error);
}

}  // namespace

bool EncodeIndexedPng(const IndexedPicture& picture, const PngSink& sink, std::string& error) {
  if (picture.palette.empty() || picture.palette.size() > kMaxPaletteSize || !picture.line) {
    error = "a PNG palette holds 1 to 256 colours";
    return false;
  }
  Layout layout;
  layout.width = picture.width;
  layout.height = picture.height;
  layout.colourType = kColourTypePalette;
  layout.bitDepth = BitsForPalette(picture.palette.size());
  layout.palette = picture.palette;
  layout.rowBytes = PackedRowBytes(std::max(picture.width, 0), layout.bitDepth, 1);
  std::vector<uint8_t> indices(static_cast<size_t>(std::max(picture.width, 0)));
  return Encode(
      layout,
      [&](int y, uint8_t* out) {
        picture.line(y, indices.data());
        PackIndices(indices.data(), picture.width, layout.bitDepth, out);
      },
      sink, error);
}

std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgba, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!EncodeRgba(width, height, rgba, AppendTo(bytes), error)) return {};
  return bytes;
}

bool WritePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
              std::string& error) {
  return WriteThrough(path, error, [&](const PngSink& sink, std::string& why) {
    return EncodeRgba(width, height, rgba, sink, why);
  });
}

std::vector<uint8_t> EncodeScreenPng(const ScreenPicture& picture, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!EncodeScreen(picture, AppendTo(bytes), error)) return {};
  return bytes;
}

bool WriteScreenPng(const std::filesystem::path& path, const ScreenPicture& picture,
                    std::string& error) {
  // A picture that cannot be drawn is refused before any file is made.
  if (!CheckScreenPicture(picture, error)) return false;
  return WriteThrough(path, error, [&](const PngSink& sink, std::string& why) {
    return EncodeScreen(picture, sink, why);
  });
}

}  // namespace render
