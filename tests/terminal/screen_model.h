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
#include <vector>

#include "console/pc/cp437.h"
#include "console/pc/host.h"
#include "hosts/terminal/render.h"

namespace screen_model {

using terminal::ColorMode;
using terminal::kColumns;
using terminal::kRows;

struct ScreenModel {
  struct Glyph {
    char32_t cp = U'?';
    std::string fg = "?";
    std::string bg = "?";
  };
  std::array<Glyph, kColumns * kRows> cells{};
  std::array<std::string, 16> palette{};
  int row = 0, col = 0, top = 0, bottom = kRows - 1;
  std::string fg = "def", bg = "def";
  bool cursorShown = true;
  std::string errors;

  void Scroll(int n) {  // n > 0: up
    if (top < 0 || bottom >= kRows || top >= bottom) {
      errors += "scroll outside a valid region;";
      return;
    }
    for (int k = 0; k < std::min(std::abs(n), kRows); ++k) {
      if (n > 0) {
        for (int r = top; r < bottom; ++r)
          std::copy_n(&cells[(r + 1) * kColumns], kColumns, &cells[r * kColumns]);
        std::fill_n(&cells[bottom * kColumns], kColumns, Glyph{U' ', "?", "?"});
      } else {
        for (int r = bottom; r > top; --r)
          std::copy_n(&cells[(r - 1) * kColumns], kColumns, &cells[r * kColumns]);
        std::fill_n(&cells[top * kColumns], kColumns, Glyph{U' ', "?", "?"});
      }
    }
  }

  void Sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      auto take = [&](std::string& dst) {
        if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
          dst = "rgb" + std::to_string(p[i + 2]) + "," + std::to_string(p[i + 3]) + "," +
                std::to_string(p[i + 4]);
          i += 4;
        } else if (i + 2 < p.size() && p[i + 1] == 5) {
          dst = "idx" + std::to_string(p[i + 2]);
          i += 2;
        } else {
          errors += "bad extended colour;";
        }
      };
      if (v == 0) {
        fg = bg = "def";
      } else if (v == 38) {
        take(fg);
      } else if (v == 48) {
        take(bg);
      } else if (v >= 30 && v <= 37) {
        fg = "pal" + std::to_string(v - 30);
      } else if (v >= 90 && v <= 97) {
        fg = "pal" + std::to_string(v - 90 + 8);
      } else if (v >= 40 && v <= 47) {
        bg = "pal" + std::to_string(v - 40);
      } else if (v >= 100 && v <= 107) {
        bg = "pal" + std::to_string(v - 100 + 8);
      } else {
        errors += "unexpected SGR " + std::to_string(v) + ";";
      }
    }
  }

  void Csi(const std::string& params, char final) {
    std::string body = params;
    const bool priv = !body.empty() && body[0] == '?';
    if (priv) body.erase(0, 1);
    std::vector<int> p;
    std::string num;
    for (char c : body + ";") {
      if (c == ';') {
        p.push_back(num.empty() ? -1 : std::atoi(num.c_str()));
        num.clear();
      } else if (c >= '0' && c <= '9') {
        if (num.size() < 6) num += c;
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
        Sgr(p.empty() || (p.size() == 1 && p[0] < 0) ? std::vector<int>{0} : p);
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
          Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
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

inline std::string ColourName(uint32_t ink, ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrueColor:
      return "rgb" + std::to_string(ink >> 16 & 0xFF) + "," + std::to_string(ink >> 8 & 0xFF) +
             "," + std::to_string(ink & 0xFF);
    case ColorMode::kIndexed:
      return "idx" + std::to_string(ink);
    case ColorMode::kPalette:
      return "pal" + std::to_string(ink);
  }
  return "";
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
  terminal::BuildCells(view, ColorMode::kTrueColor, rgb, blinking);
  auto paletteHolds = [&](uint32_t entry, uint32_t colour) {
    return mode != ColorMode::kPalette || colour >= 0xFFFFFFFE ||
           (entry < 16 && model.palette[entry] == PaletteSpec(colour));
  };
  std::vector<std::string> out;
  for (int i = 0; i < terminal::kCells && static_cast<int>(out.size()) < most; ++i) {
    const terminal::Cell& w = want[i];
    const ScreenModel::Glyph& g = model.cells[i];
    const bool blank = w.ch == 0x20;
    const bool ok =
        g.cp == (blank ? U' ' : pc::Cp437ToUnicode(w.ch)) &&
        (blank || w.fg >= 0xFFFFFFFE ||
         (g.fg == ColourName(w.fg, mode) && paletteHolds(w.fg, rgb[i].fg))) &&
        (w.bg >= 0xFFFFFFFE || (g.bg == ColourName(w.bg, mode) && paletteHolds(w.bg, rgb[i].bg)));
    if (!ok) {
      char cp[16];
      std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(g.cp));
      out.push_back("cell " + std::to_string(i % kColumns + 1) + "," +
                    std::to_string(i / kColumns + 1) + " shows " + cp + " " + g.fg + "/" + g.bg +
                    ", the frame has byte " + std::to_string(w.ch) + " " + ColourName(w.fg, mode) +
                    "/" + ColourName(w.bg, mode));
    }
  }
  return out;
}

}  // namespace screen_model
