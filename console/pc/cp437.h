// Code page 437, the character set of the PC's character generator, as Unicode. Hosts and
// tools use it to show text-buffer characters anywhere but on a real VGA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point of each byte. 0x01-0x1F and 0x7F are the glyphs the display shows
// for them (smileys, arrows, the house), never control characters.
char32_t Cp437ToUnicode(uint8_t ch);
// Appends the UTF-8 form of byte `ch`; character 0 and 0xFF become a plain blank.
void AppendCp437AsUtf8(std::string& out, uint8_t ch);
// The byte whose glyph is code point `cp`, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t cp);

// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the UTF-8 sequence at `s[pos]` into `cp`; returns its length, or 0 when the bytes
// are not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
size_t DecodeUtf8(std::string_view s, size_t pos, char32_t& cp);

}  // namespace pc
