// JSON strings.
#include "console/pc/json.h"

#include <cstdint>

namespace pc {

void AppendJsonString(std::string& out, std::string_view utf8) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
    const auto b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace pc
