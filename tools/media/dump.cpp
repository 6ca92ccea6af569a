// Reading a replay dump back into a frame of the display.
#include "tools/media/dump.h"

#include <nlohmann/json.hpp>

#include "console/pc/hardware.h"
#include "files/files.h"
#include "render/render.h"
#include "tools/media/picture.h"

namespace media {

namespace {

using nlohmann::json;

// Upper bound for "charHeight". Together with the lower bound of 1 it rules out a height of zero
// and keeps the value small enough for the uint8_t it is stored in.
constexpr int kMaxCharHeight = 32;
constexpr size_t kScreenBytes = pc::kTextScreenBytes;  // the older dumps' "cells"

// Gives 0 to 15, or -1 for any other character, so 'b' and 'B' both give 11 and a caller can test
// for a negative result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the hex string `name` of exactly `size` bytes into `out`.
bool ReadHex(const json& dump, const char* name, size_t size, uint8_t* out, std::string& error) {
  const auto it = dump.find(name);
  // The exact length is settled before the loop, so hex[i * 2 + 1] stays inside the string and
  // `out` never receives more than `size` bytes.
  if (it == dump.end() || !it->is_string() ||
      it->get_ref<const std::string&>().size() != size * 2) {
    error = std::string("'") + name + "' must be a string of " + std::to_string(size * 2) +
            " hex digits";
    return false;
  }
  const std::string& hex = it->get_ref<const std::string&>();
  for (size_t i = 0; i < size; ++i) {
    const int high = HexDigit(hex[i * 2]);
    const int low = HexDigit(hex[i * 2 + 1]);
    // Bytes before the bad digit are already in `out` by now; ParseDump discards the whole
    // FrameDump on failure, so a half-filled one is never returned.
    if (high < 0 || low < 0) {
      error = std::string("'") + name + "' has a character that is not a hex digit";
      return false;
    }
    // The first digit is the high half: "3f" gives 3 << 4 | 15, which is 63.
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

// Reads the whole number `name` of `object`, which must lie in [low, high].
bool ReadNumber(const json& object, const char* name, int64_t low, int64_t high, int64_t& out,
                std::string& error) {
  // A number written with a fraction, even 5.0, is refused. `out` is set only on success, after
  // the range check, and that check is what makes the narrowing casts in ReadFields lossless.
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer() || it->get<int64_t>() < low ||
      it->get<int64_t>() > high) {
    error = std::string("'") + name + "' must be a whole number from " + std::to_string(low) +
            " to " + std::to_string(high);
    return false;
  }
  out = it->get<int64_t>();
  return true;
}

// Only JSON true and false pass; 0, 1 and "true" are errors.
bool ReadBool(const json& object, const char* name, bool& out, std::string& error) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) {
    error = std::string("'") + name + "' must be true or false";
    return false;
  }
  out = it->get<bool>();
  return true;
}

// Fills `d` field by field and stops at the first bad one. An optional field that is absent keeps
// its FrameDump default, but one that is present and malformed fails the dump.
bool ReadFields(const json& dump, FrameDump& d, std::string& error) {
  if (!dump.is_object()) {
    error = "a dump is one JSON object";
    return false;
  }
  int64_t n = 0;
  // Half the int64_t range leaves room to add to the frame number later without overflow.
  if (!ReadNumber(dump, "frame", 0, INT64_MAX / 2, n, error)) return false;
  d.frame = n;
  // When present, this replaces "frame" as the number the blink and cursor phase come from;
  // "frame" is still required.
  if (dump.contains("displayFrame")) {
    if (!ReadNumber(dump, "displayFrame", 0, INT64_MAX / 2, n, error)) return false;
    d.frame = n;
  }
  if (dump.contains("buffer")) {
    if (!ReadHex(dump, "buffer", pc::kTextBufferSize, d.text.data(), error)) return false;
  } else if (!ReadHex(dump, "cells", kScreenBytes, d.text.data(), error)) {
    return false;
  }
  if (!ReadHex(dump, "dac", d.dac.size(), d.dac.data(), error)) return false;
  if (dump.contains("paletteMap") &&
      !ReadHex(dump, "paletteMap", d.paletteMap.size(), d.paletteMap.data(), error)) {
    return false;
  }
  if (!ReadNumber(dump, "charHeight", 1, kMaxCharHeight, n, error)) return false;
  d.charHeight = static_cast<uint8_t>(n);
  if (!ReadBool(dump, "cursorVisible", d.cursorVisible, error)) return false;
  if (dump.contains("videoMode")) {
    if (!ReadNumber(dump, "videoMode", 0, 0xFF, n, error)) return false;
    d.videoMode = static_cast<uint8_t>(n);
  }
  if (dump.contains("startAddress")) {
    if (!ReadNumber(dump, "startAddress", 0, 0xFFFF, n, error)) return false;
    d.startAddress = static_cast<uint16_t>(n);
  }
  if (dump.contains("blinkEnabled") && !ReadBool(dump, "blinkEnabled", d.blinkEnabled, error)) {
    return false;
  }
  if (dump.contains("crtcCursor")) {
    // The const operator[] must not be given a missing key, which the contains() test above rules
    // out.
    const json& c = dump["crtcCursor"];
    if (!c.is_object()) {
      error = "'crtcCursor' must be an object";
      return false;
    }
    if (!ReadNumber(c, "location", 0, 0xFFFF, n, error)) return false;
    d.cursorLocation = static_cast<uint16_t>(n);
    if (!ReadNumber(c, "start", 0, 0xFF, n, error)) return false;
    d.cursorStart = static_cast<uint8_t>(n);
    if (!ReadNumber(c, "end", 0, 0xFF, n, error)) return false;
    d.cursorEnd = static_cast<uint8_t>(n);
  } else {
    // The BIOS's cursor, counted from 1, is where the older dumps kept it.
    const auto it = dump.find("cursor");
    if (it == dump.end() || !it->is_object()) {
      error = "'cursor' must be an object";
      return false;
    }
    int64_t col = 0, row = 0;
    if (!ReadNumber(*it, "col", 1, 256, col, error) ||
        !ReadNumber(*it, "row", 1, 256, row, error)) {
      return false;
    }
    // Turns the position into a zero-based cell index: with 80 columns, row 2, column 5 gives 80 +
    // 4 = 84. The lower bound of 1 keeps it from going negative. cursorStart and cursorEnd keep
    // their defaults on this path.
    d.cursorLocation = static_cast<uint16_t>((row - 1) * pc::kTextColumns + col - 1);
  }
  return true;
}

}  // namespace

// The palette pointers lead into the object itself, so a view taken before the dump is copied or
// moved does not follow it to the new place.
pc::FrameView FrameDump::View() const {
  pc::FrameView v;
  v.text = text.data();
  v.dac = dac.data();
  v.paletteMap = paletteMap.data();
  v.frame = frame;
  v.startAddress = startAddress;
  v.cursorLocation = cursorLocation;
  v.cursorStart = cursorStart;
  v.cursorEnd = cursorEnd;
  v.charHeight = charHeight;
  v.videoMode = videoMode;
  v.cursorVisible = cursorVisible;
  v.blinkEnabled = blinkEnabled;
  return v;
}

std::optional<FrameDump> ParseDump(std::string_view text, std::string& error) {
  // With exceptions turned off, bad syntax comes back as a discarded value, tested next, instead
  // of being thrown.
  const json dump = json::parse(text, nullptr, false);
  if (dump.is_discarded()) {
    error = "not JSON";
    return std::nullopt;
  }
  FrameDump d;
  if (!ReadFields(dump, d, error)) return std::nullopt;
  return d;
}

std::optional<FrameDump> ReadDump(const std::filesystem::path& path, std::string& error) {
  const std::optional<std::vector<uint8_t>> bytes = files::ReadFile(path, error);
  if (!bytes) return std::nullopt;
  std::optional<FrameDump> d = ParseDump(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
  // Only parse failures reach this line, and they gain the path here because ParseDump sees just
  // the text.
  if (!d) error = path.string() + ": " + error;
  return d;
}

}  // namespace media
