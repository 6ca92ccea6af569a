// Reading console fonts. A PSF file is a small header, the glyph bitmaps one after another, and
// optionally a table that names the Unicode characters each glyph shows. Fonts travel gzip'd,
// so the file is inflated first when it starts with the gzip signature. The file is read the
// way the kit reads its input, only when it is a regular file, without waiting on a FIFO.
#include "render/font.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "console/pc/cp437.h"
#include "files/files.h"

namespace render {

namespace {

// No console font comes near this; a bigger file or inflated stream is not one.
constexpr size_t kMaxFontBytes = 1 << 20;
constexpr size_t kInflateChunk = 1 << 16;  // a console font is a few kilobytes, inflated

constexpr uint8_t kGzipMagic[2] = {0x1F, 0x8B};

// PSF version 1: two magic bytes, a mode byte and the bytes per glyph (the glyph height).
constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr size_t kPsf1HeaderSize = 4;
constexpr uint8_t kPsf1Mode512 = 0x01;       // 512 glyphs instead of 256
constexpr uint8_t kPsf1ModeTable = 0x02;     // a Unicode table follows the glyphs
constexpr uint8_t kPsf1ModeSeq = 0x04;       // the same, with character sequences
constexpr uint16_t kPsf1Separator = 0xFFFF;  // ends one glyph's entry in the table
constexpr uint16_t kPsf1StartSeq = 0xFFFE;   // starts the sequences of an entry

// PSF version 2: four magic bytes and seven little-endian 32-bit fields.
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr size_t kPsf2HeaderSize = 32;
constexpr uint32_t kPsf2FlagTable = 0x01;  // a Unicode table follows the glyphs
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2StartSeq = 0xFE;

// The characters that console-data's VGA font draws otherwise than the VGA's character
// generator, as a PC in text mode shows them, each with the form the font file has. Only a glyph
// that is exactly the file's form is corrected, so a font of another design keeps its own.
struct VgaForm {
  uint8_t ch = 0;
  std::array<uint8_t, kGlyphLines> font{};  // console-data's glyph
  std::array<uint8_t, kGlyphLines> vga{};   // what the VGA draws
};

// clang-format off
constexpr VgaForm kVgaForms[] = {
    // The minus sign: a bar of seven dots from the left edge, not six in the middle.
    {0x2D, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
           {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    // The zero: an oval with a dot in its middle, not a slash through it.
    {0x30, {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00},
           {0x00, 0x00, 0x3C, 0x66, 0xC3, 0xC3, 0xDB, 0xDB, 0xC3, 0xC3, 0x66, 0x3C, 0x00, 0x00, 0x00, 0x00}},
    // The at sign: one line shorter, starting a line lower.
    {0x40, {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xDE, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0x00, 0x00, 0x00, 0x00},
           {0x00, 0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xDE, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0x00, 0x00, 0x00, 0x00}},
    // The top half of the integral: its hook two lines deep, not three.
    {0xF4, {0x00, 0x00, 0x0E, 0x1B, 0x1B, 0x1B, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18},
           {0x00, 0x00, 0x0E, 0x1B, 0x1B, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
};
// clang-format on

void CorrectToVga(Font& font) {
  for (const VgaForm& form : kVgaForms) {
    uint8_t* glyph = font.glyphs.data() + form.ch * kGlyphLines;
    if (std::equal(form.font.begin(), form.font.end(), glyph)) {
      std::copy(form.vga.begin(), form.vga.end(), glyph);
    }
  }
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The layout of the glyphs inside a parsed file.
struct Layout {
  size_t glyphsAt = 0;
  size_t glyphCount = 0;
  size_t tableAt = 0;  // 0 when the file has no Unicode table
  bool psf2 = false;
};

// The first glyph that names each single code point, read from a file's Unicode table. A
// damaged table ends the reading where it breaks: what came before still counts.
std::unordered_map<char32_t, size_t> ReadTable(std::span<const uint8_t> data, const Layout& f) {
  std::unordered_map<char32_t, size_t> first;
  size_t at = f.tableAt;
  for (size_t glyph = 0; glyph < f.glyphCount && at < data.size(); ++glyph) {
    bool inSequence = false;
    if (!f.psf2) {
      while (at + 1 < data.size()) {
        const uint16_t u = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        at += 2;
        if (u == kPsf1Separator) break;
        if (u == kPsf1StartSeq) inSequence = true;
        if (!inSequence) first.try_emplace(u, glyph);
      }
      continue;
    }
    while (at < data.size()) {
      const uint8_t lead = data[at];
      if (lead == kPsf2Separator) {
        ++at;
        break;
      }
      if (lead == kPsf2StartSeq) {
        inSequence = true;
        ++at;
        continue;
      }
      // One UTF-8 character: its length from the lead byte, then the continuation bytes.
      const int length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
      if (length == 0 || at + length > data.size()) return first;
      char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (int i = 1; i < length; ++i) cp = cp << 6 | (data[at + i] & 0x3F);
      at += length;
      if (!inSequence) first.try_emplace(cp, glyph);
    }
  }
  return first;
}

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

bool ParseLayout(std::span<const uint8_t> data, Layout& f, std::string& error) {
  if (data.size() >= 2 && data[0] == kPsf1Magic[0] && data[1] == kPsf1Magic[1]) {
    if (data.size() < kPsf1HeaderSize) return Fail(error, "truncated PSF1 header");
    const uint8_t mode = data[2];
    const uint8_t height = data[3];
    if (height != kGlyphLines) {
      return Fail(error, "glyphs are " + std::to_string(height) + " lines high, not 16");
    }
    f.glyphsAt = kPsf1HeaderSize;
    f.glyphCount = (mode & kPsf1Mode512) ? 512 : 256;
    if (mode & (kPsf1ModeTable | kPsf1ModeSeq)) f.tableAt = f.glyphsAt + f.glyphCount * height;
    return true;
  }
  if (data.size() >= 4 && std::memcmp(data.data(), kPsf2Magic, 4) == 0) {
    if (data.size() < kPsf2HeaderSize) return Fail(error, "truncated PSF2 header");
    const uint32_t headerSize = Le32(&data[8]);
    const uint32_t flags = Le32(&data[12]);
    const uint32_t length = Le32(&data[16]);
    const uint32_t charSize = Le32(&data[20]);
    const uint32_t height = Le32(&data[24]);
    const uint32_t width = Le32(&data[28]);
    if (width != kGlyphDots || height != kGlyphLines || charSize != kGlyphLines) {
      return Fail(error, "glyphs are " + std::to_string(width) + "x" + std::to_string(height) +
                             " dots, not 8x16");
    }
    if (headerSize < kPsf2HeaderSize || headerSize > data.size()) {
      return Fail(error, "bad PSF2 header size " + std::to_string(headerSize));
    }
    if (length < kGlyphCount) {
      return Fail(error, "only " + std::to_string(length) + " glyphs, 256 needed");
    }
    f.psf2 = true;
    f.glyphsAt = headerSize;
    f.glyphCount = length;
    if (flags & kPsf2FlagTable) f.tableAt = f.glyphsAt + static_cast<size_t>(length) * charSize;
    return true;
  }
  return Fail(error, "not a PSF console font (bad magic number)");
}

// Inflates a gzip stream, refusing anything that grows past kMaxFontBytes. The output grows
// as it fills, so a font of a few kilobytes costs only that much memory.
bool Gunzip(std::span<const uint8_t> in, std::vector<uint8_t>& out, std::string& error) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Fail(error, "cannot start inflating");
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  out.resize(kInflateChunk);
  size_t produced = 0;
  int rc = Z_OK;
  while (rc == Z_OK && produced <= kMaxFontBytes) {
    if (produced == out.size()) out.resize(std::min(out.size() * 2, kMaxFontBytes + 1));
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(out.size() - produced);
    rc = inflate(&zs, Z_NO_FLUSH);
    produced = out.size() - zs.avail_out;
    if (rc == Z_BUF_ERROR && zs.avail_out > 0) break;  // the input ran out first
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  const std::string message = zs.msg ? zs.msg : "";
  inflateEnd(&zs);
  out.resize(produced);
  if (rc == Z_STREAM_END) return true;
  if (rc == Z_DATA_ERROR) return Fail(error, "corrupt gzip data (" + message + ")");
  if (produced > kMaxFontBytes) return Fail(error, "too large to be a console font");
  return Fail(error, "truncated gzip data");
}

}  // namespace

std::optional<Font> ParseFont(std::span<const uint8_t> data, std::string& error) {
  Layout f;
  if (!ParseLayout(data, f, error)) return std::nullopt;
  if (f.glyphsAt + f.glyphCount * kGlyphLines > data.size()) {
    error = "truncated: the file ends inside its glyphs";
    return std::nullopt;
  }
  std::unordered_map<char32_t, size_t> table;
  if (f.tableAt != 0) table = ReadTable(data, f);
  Font font;
  for (int ch = 0; ch < kGlyphCount; ++ch) {
    size_t glyph = static_cast<size_t>(ch);
    if (const auto it = table.find(pc::Cp437ToUnicode(static_cast<uint8_t>(ch)));
        it != table.end()) {
      glyph = it->second;
    }
    std::memcpy(&font.glyphs[ch * kGlyphLines], &data[f.glyphsAt + glyph * kGlyphLines],
                kGlyphLines);
  }
  CorrectToVga(font);
  return font;
}

std::optional<Font> LoadFont(const std::filesystem::path& path, std::string& error) {
  const std::string name = path.string();
  std::optional<files::FileHead> file = files::ReadFileHead(path, kMaxFontBytes, error);
  if (!file) return std::nullopt;
  if (file->size > kMaxFontBytes) {
    error = "font " + name + " is " + std::to_string(file->size) +
            " bytes, too large to be a console font (at most 1 MiB)";
    return std::nullopt;
  }
  const std::vector<uint8_t>& raw = file->bytes;
  std::vector<uint8_t> inflated;
  std::span<const uint8_t> bytes(raw);
  if (raw.size() >= 2 && raw[0] == kGzipMagic[0] && raw[1] == kGzipMagic[1]) {
    if (!Gunzip(raw, inflated, error)) {
      error = "font " + name + ": " + error;
      return std::nullopt;
    }
    bytes = inflated;
  }
  std::optional<Font> font = ParseFont(bytes, error);
  if (!font) error = "font " + name + ": " + error;
  return font;
}

}  // namespace render
