// The character generator's font for the pixel renderer: 256 glyphs of 8 x 16 dots in code
// page 437 order, loaded at run time from a console font file (PSF version 1 or 2, plain or
// gzip'd), so that no font is compiled into the program.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace render {

constexpr int kGlyphCount = 256;  // one glyph per character byte
constexpr int kGlyphLines = 16;   // scan lines of a glyph, one byte (8 dots) each
constexpr int kGlyphDots = 8;     // dots in a glyph line; bit 7 is the leftmost

// Where Debian's console-data package puts the VGA font.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

struct Font {
  std::array<uint8_t, kGlyphCount * kGlyphLines> glyphs{};  // glyph c at c * kGlyphLines

  const uint8_t* Glyph(uint8_t ch) const { return glyphs.data() + ch * kGlyphLines; }
};

// Reads a font file. A file with a Unicode table is put into code page 437 order through it
// (a glyph the table does not name stays at its own position); a file without one is taken to
// be in that order already. The four characters whose form in console-data's font is not the
// VGA's (the minus, the zero, the at sign and 0xF4) are given the VGA's form where the glyph is
// exactly console-data's. Only a regular file of at most 1 MiB is read, and a FIFO is never
// waited on. On failure returns nothing and says why, naming the file, in `error`.
std::optional<Font> LoadFont(const std::filesystem::path& path, std::string& error);

// The same for the bytes of a font that is already out of its gzip wrapper.
std::optional<Font> ParseFont(std::span<const uint8_t> data, std::string& error);

}  // namespace render
