// Rewrites a script in place so that it is ASCII only: every other character, as UTF-8 in the
// script, becomes a \uXXXX escape (two for one beyond the first 65,536), which means the same
// character in a string, a regular expression or a name, and is harmless in a comment. A page
// that declares no charset, or another one, then reads the script as it was written. Fails,
// leaving the file as it was, when the script is not UTF-8.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool Escape(const std::string& in, std::string& out) {
  static const char* kHex = "0123456789ABCDEF";
  auto unit = [&](uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<uint8_t>(in[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || b > 0xF4 || i + length > in.size()) return false;
    uint32_t code = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<uint8_t>(in[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    if (code > 0xFFFF) {
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
    i += static_cast<size_t>(length);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movra_asciijs SCRIPT\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
  std::ifstream file(path, std::ios::binary);
  const std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) {
    std::fprintf(stderr, "movra_asciijs: %s could not be read\n", argv[1]);
    return 1;
  }
  std::string out;
  if (!Escape(in, out)) {
    std::fprintf(stderr, "movra_asciijs: %s is not UTF-8\n", argv[1]);
    return 1;
  }
  const std::filesystem::path next = path.string() + ".ascii";
  {
    std::ofstream written(next, std::ios::binary | std::ios::trunc);
    written << out;
    if (!written.good()) {
      std::fprintf(stderr, "movra_asciijs: %s could not be written\n", next.c_str());
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(next, path, error);
  if (error) {
    std::fprintf(stderr, "movra_asciijs: %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  return 0;
}
