// A machine state that `movrakit replay` dumped, read back into what the display hardware
// sees, so that `movrakit render --dump` can draw any moment of a run exactly as a window
// shows it. The reader checks every field it uses: a dump from elsewhere is a message, never a
// read past the end of a buffer.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/hardware.h"
#include "console/pc/host.h"

namespace media {

struct FrameDump {
  std::vector<uint8_t> text = std::vector<uint8_t>(pc::kTextBufferSize, 0);  // the 32 KB buffer
  std::array<uint8_t, 768> dac{};
  std::array<uint8_t, 16> paletteMap = pc::kDefaultPaletteMap;
  int64_t frame = 0;  // the frame whose blink and cursor phase is drawn
  uint16_t startAddress = 0;
  uint16_t cursorLocation = 0;
  uint8_t cursorStart = 6;
  uint8_t cursorEnd = 7;
  uint8_t charHeight = 16;
  uint8_t videoMode = 3;
  bool cursorVisible = true;
  bool blinkEnabled = true;

  // The frame as the display sees it; it points into this dump, which must outlive it.
  pc::FrameView View() const;
};

// Reads the JSON text of a dump. A dump written before the fields for the whole display were
// added is read from the 25 rows it has, with the cursor where the BIOS had it and the
// default palette map. On a bad dump returns nothing with the reason in `error`.
std::optional<FrameDump> ParseDump(std::string_view json, std::string& error);
std::optional<FrameDump> ReadDump(const std::filesystem::path& path, std::string& error);

}  // namespace media
