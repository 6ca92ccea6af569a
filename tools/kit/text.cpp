// UTF-8 to code page 437 and back, for titles, authors, listings and extracted text.
#include "tools/kit/text.h"

#include "console/pc/cp437.h"

namespace kit {

namespace {

// Decodes one UTF-8 sequence at `p`; returns its length, or 0 when it is not valid UTF-8
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t DecodeUtf8(std::string_view s, size_t p, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(p);
  size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (p + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(p + i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(p + i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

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
    const size_t length = DecodeUtf8(text, p, cp);
    if (length == 0) {
      error = "character " + std::to_string(character) + " is not valid UTF-8";
      return false;
    }
    const int ch = pc::UnicodeToCp437(cp);
    if (ch < 0) {
      error = "character " + std::to_string(character) + " (" + CodePointName(cp) + " '" +
              std::string(text.substr(p, length)) + "') has no code page 437 form";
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
  for (uint8_t b : bytes) AppendUtf8(out, pc::Cp437ToUnicode(b));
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
