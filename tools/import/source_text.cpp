// Reading a text-based art file as code page 437.
#include "tools/import/source_text.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "console/pc/cp437.h"
#include "tools/import/pipetext.h"

namespace importer {

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

// Whether `data` reads as UTF-8 beyond ASCII: it is valid UTF-8, and some character of it
// takes three or four bytes or is one code page 437 has. Code page 437 art is almost never
// valid UTF-8; where a short run of it is (0xC4 0xBF, a line and a corner, is U+013F), it reads
// as two-byte characters outside code page 437, which no editor saving art writes.
bool IsUtf8BeyondAscii(std::string_view text) {
  bool beyond = false;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t length = pc::DecodeUtf8(text, i, cp);
    if (length == 0) return false;
    if (length > 2 || pc::UnicodeToCp437(cp) >= 0) beyond = true;
    i += length;
  }
  return beyond;
}

std::string CodePoint(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

}  // namespace

void SourceText::PlaceOf(size_t at, int& line, int& column) const {
  const size_t offset = utf8 ? (at < origin.size() ? origin[at] : source.size()) : at;
  line = 1;
  column = 1;
  for (size_t i = 0; i < offset && i < source.size(); ++i) {
    if (source[i] == '\n') {
      ++line;
      column = 1;
    } else if (!utf8 || (source[i] & 0xC0) != 0x80) {
      ++column;
    }
  }
}

SourceText ReadSourceText(std::span<const uint8_t> data, bool detectUtf8, Art& art) {
  SourceText text;
  text.source = data;
  const std::string_view view(reinterpret_cast<const char*>(data.data()), data.size());
  if (!detectUtf8 || !IsUtf8BeyondAscii(view)) return text;
  text.utf8 = true;
  text.converted.reserve(data.size());
  text.origin.reserve(data.size());
  int line = 1;
  int column = 1;
  bool warned = false;
  for (size_t i = 0; i < data.size();) {
    const uint8_t lead = data[i];
    if (lead < 0x80) {
      text.converted.push_back(lead);
      text.origin.push_back(static_cast<uint32_t>(i));
      ++i;
      if (lead == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
      continue;
    }
    char32_t cp = 0;
    const size_t length = pc::DecodeUtf8(view, i, cp);
    if (cp == kByteOrderMark && i == 0) {
      i += length;
      continue;
    }
    {
      if (!warned) {
        art.AddWarning(
            "the file is UTF-8: its characters are read as UTF-8 and written in code "
            "page 437",
            line, column);
        warned = true;
      }
      const int byte = pc::UnicodeToCp437(cp);
      if (byte < 0) {
        const std::string instead = WhatToWrite(cp);
        art.AddError(
            CodePoint(cp) + " has no code page 437 form" + (instead.empty() ? "" : "; " + instead),
            line, column);
      } else {
        text.converted.push_back(static_cast<uint8_t>(byte));
        text.origin.push_back(static_cast<uint32_t>(i));
      }
    }
    i += length;
    ++column;
  }
  return text;
}

}  // namespace importer
