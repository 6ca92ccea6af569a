// Text between the issue maker's world and the reader's: titles, authors and bodies are code
// page 437 bytes in ARTICLES.DAT, while manifests, listings and extracted text are UTF-8. The
// mapping is exact both ways, so a title read out of a file and written into a manifest packs
// back to the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// The code page 437 bytes of UTF-8 `text`. On failure returns false and says in `error` which
// character (counted from 1) was wrong: bytes that are not UTF-8, or a character that has no
// code page 437 form.
bool Utf8ToCp437(std::string_view text, std::string& out, std::string& error);

// The UTF-8 form of code page 437 bytes, one code point per byte (0 stays U+0000).
std::string Cp437ToUtf8(std::span<const uint8_t> bytes);
std::string Cp437ToUtf8(std::string_view bytes);

// `text` with the letters a-z made upper case and every other byte unchanged, as the reader
// compares titles.
std::string UpperAscii(std::string_view text);

}  // namespace kit
