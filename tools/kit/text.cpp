// UTF-8 to code page 437 and back, for titles, authors, listings and extracted text.
#include "tools/kit/text.h"

#include "console/pc/cp437.h"
#include "tools/import/pipetext.h"

namespace kit {

namespace {

std::string CodePointName(char32_t cp) {
  static const char* kHex = "0123456789ABCDEF";
  std::string digits;
  for (char32_t v = cp; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(digits.begin(), kHex[v & 0xF]);
  return "U+" + digits;
}

}  // namespace

bool Utf8ToCp437(std::string_view text, std::string& out, std::string& error) {
  out.clear();
  size_t p = 0;
  for (int character = 1; p < text.size(); ++character) {
    char32_t cp = 0;
    const size_t length = pc::DecodeUtf8(text, p, cp);
    if (length == 0) {
      error = "character " + std::to_string(character) + " is not valid UTF-8";
      return false;
    }
    const int ch = pc::UnicodeToCp437(cp);
    if (ch < 0) {
      // A title is packed exactly as written, so typographic punctuation is not written
      // plainly here as it is in a text; the message says what to write.
      const std::string instead = importer::WhatToWrite(cp);
      error = "character " + std::to_string(character) + " (" + CodePointName(cp) + " '" +
              std::string(text.substr(p, length)) + "') has no code page 437 form" +
              (instead.empty() ? "" : "; " + instead);
      return false;
    }
    out += static_cast<char>(ch);
    p += length;
  }
  return true;
}

std::string Cp437ToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) pc::AppendUtf8(out, pc::Cp437ToUnicode(b));
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  return Cp437ToUtf8(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace kit
