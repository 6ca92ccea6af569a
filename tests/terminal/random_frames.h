// Frames of the virtual display made from a source of numbers, for the renderer's soak and its
// fuzz target: each step changes what the programs change from one frame to the next (runs of
// cells, bands of rows moved up or down as the viewer and the transitions move them, DAC
// entries as a fade does, the character height, the start address, the cursor, the blink
// phase), within what the hardware can hold.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "console/pc/hardware.h"
#include "console/pc/host.h"

namespace random_frames {

// A number from the source; the same source gives the same frames.
using Source = std::function<uint32_t()>;

struct FrameStore {
  std::array<uint8_t, pc::kTextBufferSize> text{};
  std::array<uint8_t, 768> dac{};
  std::array<uint8_t, 16> paletteMap = pc::kDefaultPaletteMap;
  pc::FrameView view;

  // The view of the store as it is now.
  pc::FrameView View() {
    pc::FrameView v = view;
    v.text = text.data();
    v.dac = dac.data();
    v.paletteMap = paletteMap.data();
    return v;
  }
};

// A first frame: every cell and DAC entry from the source.
inline void Fill(FrameStore& f, const Source& next) {
  for (uint8_t& b : f.text) b = static_cast<uint8_t>(next());
  for (uint8_t& c : f.dac) c = static_cast<uint8_t>(next() & 0x3F);
}

// One step from one frame to the next: a few changes of the kinds the programs make.
inline void Step(FrameStore& f, const Source& next) {
  const int changes = static_cast<int>(next() % 4) + 1;
  for (int k = 0; k < changes; ++k) {
    switch (next() % 8) {
      case 0:
      case 1: {  // a run of cells
        const uint32_t at = next() % 2000;
        const uint32_t count = std::min<uint32_t>(next() % 200 + 1, 2000 - at);
        for (uint32_t i = 0; i < count; ++i) {
          f.text[(at + i) * 2] = static_cast<uint8_t>(next());
          f.text[(at + i) * 2 + 1] = static_cast<uint8_t>(next());
        }
        break;
      }
      case 2: {  // a band of rows moved by a few rows, the rows it uncovers rewritten
        const int first = static_cast<int>(next() % 25);
        const int last = first + static_cast<int>(next() % (25 - first));
        const int shift = static_cast<int>(next() % 7) - 3;
        if (shift == 0 || last == first) break;
        std::array<uint8_t, 4000> copy;
        std::memcpy(copy.data(), f.text.data(), copy.size());
        const uint8_t fill = static_cast<uint8_t>(next());
        for (int r = first; r <= last; ++r) {
          const int from = r + shift;
          if (from >= first && from <= last) {
            std::memcpy(f.text.data() + r * 160, copy.data() + from * 160, 160);
          } else {
            for (int c = 0; c < 160; c += 2) {
              f.text[r * 160 + c] = fill;
              f.text[r * 160 + c + 1] = static_cast<uint8_t>(fill + r);
            }
          }
        }
        break;
      }
      case 3: {  // a fade step over some DAC entries
        const uint32_t from = next() % 256;
        const uint32_t count = std::min<uint32_t>(next() % 64 + 1, 256 - from);
        const bool down = next() & 1;
        for (uint32_t i = from * 3; i < (from + count) * 3; ++i) {
          uint8_t& c = f.dac[i];
          if (down && c > 0) --c;
          if (!down && c < 63) ++c;
        }
        break;
      }
      case 4:  // the character height, mostly the usual one
        f.view.charHeight = next() % 4 == 0 ? static_cast<uint8_t>(next() % 32 + 1) : 16;
        break;
      case 5:  // the start address, mostly the top of the buffer
        f.view.startAddress = next() % 3 == 0 ? static_cast<uint16_t>(next()) : 0;
        break;
      case 6:  // the cursor
        f.view.cursorLocation = static_cast<uint16_t>(next() % 2100);
        f.view.cursorStart = static_cast<uint8_t>(next() % 0x40);
        f.view.cursorEnd = static_cast<uint8_t>(next() % 0x20);
        f.view.cursorVisible = next() % 4 != 0;
        break;
      default:  // frames pass: the blink phase moves on
        f.view.frame += next() % 40;
        f.view.blinkEnabled = next() % 8 != 0;
        break;
    }
  }
}

}  // namespace random_frames
