// Helpers for the renderer's tests: a display's worth of hardware state to build frame views
// from, fonts made of known patterns, and pixel readers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/pc/devices.h"
#include "console/pc/hardware.h"
#include "render/font.h"
#include "render/render.h"

namespace render_test {

// A 32 KB text buffer followed by a guard row of bright cells, so that a read past the buffer's
// end shows on the picture; the default DAC and palette map; the CRTC values of mode 3.
struct Screen {
  static constexpr uint8_t kGuardCell[2] = {0xDB, 0x4F};
  std::vector<uint8_t> text = std::vector<uint8_t>(pc::kTextBufferSize + 160, 0);
  pc::Dac dac;
  std::array<uint8_t, 16> paletteMap = render::kDefaultPaletteMap;
  pc::FrameView view{};

  Screen() {
    dac.LoadDefault();
    for (size_t i = 0; i < text.size(); i += 2) {
      const bool guard = i >= pc::kTextBufferSize;
      text[i] = guard ? kGuardCell[0] : ' ';
      text[i + 1] = guard ? kGuardCell[1] : 0x07;
    }
    view.cursorVisible = false;
  }
  void Put(int col, int row, uint8_t ch, uint8_t attr) {
    text[(row * 80 + col) * 2] = ch;
    text[(row * 80 + col) * 2 + 1] = attr;
  }
  pc::FrameView View() {
    pc::FrameView v = view;
    v.text = text.data();
    v.dac = dac.Data();
    v.paletteMap = paletteMap.data();
    return v;
  }
};

// Every line of glyph c is the byte `line(c, l)`.
template <typename F>
render::Font PatternFont(F line) {
  render::Font font;
  for (int c = 0; c < render::kGlyphCount; ++c) {
    for (int l = 0; l < render::kGlyphLines; ++l) {
      font.glyphs[c * render::kGlyphLines + l] = static_cast<uint8_t>(line(c, l));
    }
  }
  return font;
}

inline render::Image Render(const pc::FrameView& view, const render::RenderOptions& options,
                            const render::Font& font) {
  render::Image image =
      render::BlankImage(render::FrameWidth(options), render::FrameHeight(options));
  render::RenderFrame(view, options, font, image.View());
  return image;
}

// A pixel as 0xRRGGBB; the alpha byte is checked separately.
inline uint32_t Rgb(const render::Image& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

// The dots of one glyph line of a cell, read back as a byte: 1 where the pixel is `fg`.
inline uint8_t DotsAt(const render::Image& image, int x0, int y, uint32_t fg) {
  uint8_t bits = 0;
  for (int dot = 0; dot < 8; ++dot) {
    if (Rgb(image, x0 + dot, y) == fg) bits |= 0x80 >> dot;
  }
  return bits;
}

}  // namespace render_test
