// A model of the terminal the renderer writes to, for the tests, the soak and the fuzz target:
// it plays the renderer's bytes (cursor moves, SGR, scroll regions, OSC 4 palette entries,
// glyphs in UTF-8) onto 80x25 cells and records anything else as an error, so that a control
// byte outside the sequences the renderer means to send is caught wherever it stands. It is
// safe on any input: a cut-off sequence is an error, never a read past the end.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/cp437.h"
#include "console/pc/host.h"
#include "hosts/terminal/render.h"

namespace screen_model {

using terminal::ColorMode;
using terminal::kColumns;
using terminal::kRows;

// A colour as the model holds it: what kind of SGR colour set it, and its value.
constexpr uint32_t kRgb = 1u << 24;      // 38;2 / 48;2 and the 24-bit value
constexpr uint32_t kIndex = 2u << 24;    // 38;5 / 48;5 and the 256-colour index
constexpr uint32_t kPal = 3u << 24;      // 30-37, 90-97, 40-47, 100-107: palette entry 0-15
constexpr uint32_t kDefault = 4u << 24;  // after SGR 0
constexpr uint32_t kNone = 5u << 24;     // nothing known: a cell never written, or scrolled in

inline std::string ColourText(uint32_t c) {
  const uint32_t v = c & 0xFFFFFF;
  switch (c & 0xFF000000) {
    case kRgb:
      return "rgb" + std::to_string(v >> 16) + "," + std::to_string(v >> 8 & 0xFF) + "," +
             std::to_string(v & 0xFF);
    case kIndex:
      return "idx" + std::to_string(v);
    case kPal:
      return "pal" + std::to_string(v);
    case kDefault:
      return "def";
    default:
      return "?";
  }
}

struct ScreenModel {
  struct Glyph {
    char32_t cp = U'?';
    uint32_t fg = kNone;
    uint32_t bg = kNone;
  };
  std::array<Glyph, kColumns * kRows> cells{};
  std::array<std::string, 16> palette{};
  int row = 0, col = 0, top = 0, bottom = kRows - 1;
  uint32_t fg = kDefault, bg = kDefault;
  bool cursorShown = true;
  std::string errors;

 private:
  std::vector<int> params_;  // kept between sequences, so that playing allocates nothing

 public:
  void Scroll(int n) {  // n > 0: up
    if (top < 0 || bottom >= kRows || top >= bottom) {
      errors += "scroll outside a valid region;";
      return;
    }
    for (int k = 0; k < std::min(std::abs(n), kRows); ++k) {
      if (n > 0) {
        for (int r = top; r < bottom; ++r)
          std::copy_n(&cells[(r + 1) * kColumns], kColumns, &cells[r * kColumns]);
        std::fill_n(&cells[bottom * kColumns], kColumns, Glyph{U' ', kNone, kNone});
      } else {
        for (int r = bottom; r > top; --r)
          std::copy_n(&cells[(r - 1) * kColumns], kColumns, &cells[r * kColumns]);
        std::fill_n(&cells[top * kColumns], kColumns, Glyph{U' ', kNone, kNone});
      }
    }
  }

  void Sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      auto take = [&](uint32_t& dst) {
        auto byte = [&](size_t k) { return p[k] >= 0 && p[k] <= 255; };
        if (i + 4 < p.size() && p[i + 1] == 2 && byte(i + 2) && byte(i + 3) && byte(i + 4)) {
          dst = kRgb | static_cast<uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
          i += 4;
        } else if (i + 2 < p.size() && p[i + 1] == 5 && byte(i + 2)) {
          dst = kIndex | static_cast<uint32_t>(p[i + 2]);
          i += 2;
        } else {
          errors += "bad extended colour;";
        }
      };
      if (v == 0) {
        fg = bg = kDefault;
      } else if (v == 38) {
        take(fg);
      } else if (v == 48) {
        take(bg);
      } else if (v >= 30 && v <= 37) {
        fg = kPal | static_cast<uint32_t>(v - 30);
      } else if (v >= 90 && v <= 97) {
        fg = kPal | static_cast<uint32_t>(v - 90 + 8);
      } else if (v >= 40 && v <= 47) {
        bg = kPal | static_cast<uint32_t>(v - 40);
      } else if (v >= 100 && v <= 107) {
        bg = kPal | static_cast<uint32_t>(v - 100 + 8);
      } else {
        errors += "unexpected SGR " + std::to_string(v) + ";";
      }
    }
  }

  void Csi(std::string_view body, char final) {
    const bool priv = !body.empty() && body[0] == '?';
    if (priv) body.remove_prefix(1);
    std::vector<int>& p = params_;
    p.clear();
    int num = -1;
    for (size_t k = 0; k <= body.size(); ++k) {
      const char c = k < body.size() ? body[k] : ';';
      if (c == ';') {
        p.push_back(num);
        num = -1;
      } else if (c >= '0' && c <= '9') {
        num = std::min(std::max(num, 0) * 10 + (c - '0'), 999999);
      } else if (c != ' ') {
        errors += std::string("unexpected byte in a CSI: ") + std::to_string(uint8_t(c)) + ";";
      }
    }
    auto arg = [&](size_t i, int d) { return i < p.size() && p[i] >= 0 ? p[i] : d; };
    if (priv) {
      if (arg(0, 0) == 25) {
        cursorShown = final == 'h';
      } else if (arg(0, 0) != 2026 || (final != 'h' && final != 'l')) {
        errors += "unexpected private mode " + std::to_string(arg(0, 0)) + final + ";";
      }
      return;
    }
    switch (final) {
      case 'H':
        row = arg(0, 1) - 1;
        col = arg(1, 1) - 1;
        break;
      case 'C':
        col += arg(0, 1);
        break;
      case 'G':
        col = arg(0, 1) - 1;
        break;
      case 'm':
        if (p.size() == 1 && p[0] < 0) p[0] = 0;
        Sgr(p);
        break;
      case 'r':
        top = arg(0, 1) - 1;
        bottom = arg(1, kRows) - 1;
        row = col = 0;
        break;
      case 'S':
        Scroll(arg(0, 1));
        break;
      case 'T':
        Scroll(-arg(0, 1));
        break;
      case 'q':
        break;
      case 'J':
        if (arg(0, 0) == 2) std::fill(cells.begin(), cells.end(), Glyph{U' ', fg, bg});
        break;
      default:
        errors += std::string("unexpected CSI final ") + final + ";";
    }
  }

  // OSC 4;N;rgb:RR/GG/BB, ended by ST.
  void Osc(const std::string& body) {
    const size_t semi = body.find(';', 2);
    if (body.rfind("4;", 0) != 0 || semi == std::string::npos || semi == 2 || semi > 4) {
      errors += "unexpected OSC " + body + ";";
      return;
    }
    const int entry = std::atoi(body.substr(2, semi - 2).c_str());
    if (entry < 0 || entry >= 16) {
      errors += "OSC 4 entry out of range;";
      return;
    }
    palette[entry] = body.substr(semi + 1);
  }

  void Play(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        const char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
        if (next == '[') {
          size_t j = i + 2;
          while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
          if (j == bytes.size()) {
            errors += "unfinished CSI;";
            return;
          }
          Csi(std::string_view(bytes).substr(i + 2, j - i - 2), bytes[j]);
          i = j + 1;
        } else if (next == ']') {
          const size_t end = bytes.find("\x1b\\", i);
          if (end == std::string::npos) {
            errors += "unfinished OSC;";
            return;
          }
          const std::string body = bytes.substr(i + 2, end - i - 2);
          if (body.find_first_of("\x07\x1b") != std::string::npos) errors += "control in OSC;";
          Osc(body);
          i = end + 2;
        } else {
          errors += "unexpected escape;";
          ++i;
        }
      } else if (b == '\r') {
        col = 0;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        errors += "control byte " + std::to_string(b) + ";";
        ++i;
      } else {
        const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if ((b >= 0x80 && b < 0xC0) || i + len > bytes.size()) {
          errors += "broken UTF-8;";
          return;
        }
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < len; ++k) {
          const uint8_t c = static_cast<uint8_t>(bytes[i + k]);
          if ((c & 0xC0) != 0x80) errors += "broken UTF-8;";
          cp = cp << 6 | (c & 0x3F);
        }
        if (cp >= 0x80 && cp < 0xA0) errors += "C1 control;";
        if (row < 0 || row >= kRows || col < 0 || col >= kColumns) {
          errors += "write outside the screen;";
        } else {
          cells[row * kColumns + col] = {cp, fg, bg};
        }
        if (col < kColumns - 1) ++col;  // autowrap is off: the last column sticks
        i += len;
      }
    }
  }
};

// The model's colour for a colour of the renderer's cells in `mode`.
inline uint32_t ModelColour(uint32_t ink, ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor:
      return kRgb | (ink & 0xFFFFFF);
    case ColorMode::kIndexed:
      return kIndex | (ink & 0xFF);
    case ColorMode::kPalette:
      return kPal | (ink & 0xF);
  }
  return kNone;
}

// How an OSC 4 answer names a 24-bit colour: rgb:rr/gg/bb.
inline std::string PaletteSpec(uint32_t rgb) {
  char spec[16];
  std::snprintf(spec, sizeof spec, "rgb:%02x/%02x/%02x", rgb >> 16 & 0xFF, rgb >> 8 & 0xFF,
                rgb & 0xFF);
  return spec;
}

// The cells where the model does not show what the frame shows, at most `most` of them, each
// described on one line; colours the glyph does not show are not compared. In palette mode the
// terminal's palette entries must hold the colours the frame shows, too.
inline std::vector<std::string> Differences(const ScreenModel& model, const pc::FrameView& view,
                                            ColorMode mode, int most = 3) {
  std::array<terminal::Cell, terminal::kCells> want, rgb;
  bool blinking = false;
  terminal::BuildCells(view, mode, want, blinking);
  if (mode == ColorMode::kPalette) terminal::BuildCells(view, ColorMode::kTrueColor, rgb, blinking);
  // Each palette entry is compared once, with the first colour a cell shows through it; a
  // cell showing another colour through the same entry cannot be right.
  std::array<uint32_t, 16> seen;
  seen.fill(kNone);
  std::array<bool, 16> holds{};
  auto paletteHolds = [&](uint32_t entry, uint32_t colour) {
    if (mode != ColorMode::kPalette || colour >= 0xFFFFFFFE) return true;
    if (entry >= 16) return false;
    if (seen[entry] == kNone) {
      seen[entry] = colour;
      holds[entry] = model.palette[entry] == PaletteSpec(colour);
    }
    return seen[entry] == colour && holds[entry];
  };
  std::vector<std::string> out;
  for (int i = 0; i < terminal::kCells && static_cast<int>(out.size()) < most; ++i) {
    const terminal::Cell& w = want[i];
    const ScreenModel::Glyph& g = model.cells[i];
    const bool blank = w.ch == 0x20;
    const bool ok =
        g.cp == (blank ? U' ' : pc::Cp437ToUnicode(w.ch)) &&
        (blank || w.fg >= 0xFFFFFFFE ||
         (g.fg == ModelColour(w.fg, mode) && paletteHolds(w.fg, rgb[i].fg))) &&
        (w.bg >= 0xFFFFFFFE || (g.bg == ModelColour(w.bg, mode) && paletteHolds(w.bg, rgb[i].bg)));
    if (!ok) {
      char cp[16];
      std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(g.cp));
      out.push_back("cell " + std::to_string(i % kColumns + 1) + "," +
                    std::to_string(i / kColumns + 1) + " shows " + cp + " " + ColourText(g.fg) +
                    "/" + ColourText(g.bg) + ", the frame has byte " + std::to_string(w.ch) + " " +
                    ColourText(ModelColour(w.fg, mode)) + "/" +
                    ColourText(ModelColour(w.bg, mode)));
    }
  }
  return out;
}

}  // namespace screen_model
