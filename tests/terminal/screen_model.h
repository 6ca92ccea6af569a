// A model of a terminal screen for the renderer's tests: it plays the bytes a renderer sends
// (cursor moves, line feeds, SGR colours, scroll regions and scrolls, character insert and
// delete, erases, palette entries, glyphs) into a grid of cells, and records anything else it
// meets as an error, so a test can tell both what the terminal would show and whether the
// renderer sent something it never means to. Sequences are read as escapes::Next has them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/pc/cp437.h"
#include "escapes/tokens.h"
#include "hosts/terminal/render.h"

namespace terminal_model {

struct ScreenModel {
  struct Glyph {
    char32_t cp = U'?';
    std::string fg = "?";
    std::string bg = "?";
  };
  // `backColorErase`: blanks the terminal makes take the current background, as most
  // terminals do; without it they take the default one.
  explicit ScreenModel(int cols = terminal::kColumns, int rows = terminal::kRows,
                       bool backColorErase = false)
      : cols(cols),
        rows(rows),
        bce(backColorErase),
        cells(static_cast<size_t>(cols) * rows),
        bottom(rows - 1) {}

  int cols, rows;
  bool bce;
  std::vector<Glyph> cells;
  std::array<std::string, 16> palette{};
  int row = 0, col = 0, top = 0, bottom;
  std::string fg = "def", bg = "def";
  bool cursorShown = true;
  int statusQueries = 0;  // device status reports asked for (CSI 5 n)
  std::string errors;
  // Answering, the model is a whole terminal: it answers the device attributes and status
  // requests into `answers`, and takes the other start-up questions and the modes a host
  // sets and resets in its stride; otherwise each of those is an error.
  bool answering = false;
  std::string answers;
  std::string pending;       // the unfinished end of what Feed was given
  std::vector<int> params_;  // the numbers of the sequence being played

  Glyph& At(int r, int c) { return cells[static_cast<size_t>(r) * cols + c]; }
  const Glyph& At(int r, int c) const { return cells[static_cast<size_t>(r) * cols + c]; }
  Glyph Blank() const { return Glyph{U' ', "?", bce ? bg : "def"}; }

  void Scroll(int n) {                                       // n > 0: up
    for (int k = 0; k < std::min(std::abs(n), rows); ++k) {  // past `rows`, all is blank
      if (n > 0) {
        for (int r = top; r < bottom; ++r) std::copy_n(&At(r + 1, 0), cols, &At(r, 0));
        std::fill_n(&At(bottom, 0), cols, Blank());
      } else {
        for (int r = bottom; r > top; --r) std::copy_n(&At(r - 1, 0), cols, &At(r, 0));
        std::fill_n(&At(top, 0), cols, Blank());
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

  void Csi(std::string_view body, char final) {
    const bool priv = !body.empty() && body[0] == '?';
    if (priv) body.remove_prefix(1);
    // The numbers between semicolons, -1 for an empty one; other bytes are passed over. The
    // list is kept from sequence to sequence: a frame brings thousands of them.
    std::vector<int>& p = params_;
    p.clear();
    int num = -1;
    for (const char c : body) {
      if (c == ';') {
        p.push_back(num);
        num = -1;
      } else if (c >= '0' && c <= '9') {
        num = std::min(std::max(num, 0) * 10 + (c - '0'), 99999999);
      }
    }
    p.push_back(num);
    auto arg = [&](size_t i, int d) { return i < p.size() && p[i] >= 0 ? p[i] : d; };
    if (priv) {
      if (arg(0, 0) == 25) cursorShown = final == 'h';
      return;
    }
    if (answering && !body.empty() && (body[0] == '>' || body[0] == '<' || body[0] == '#')) {
      return;  // keyboard protocol and colour stack pushes and pops
    }
    switch (final) {
      case 'H':
        row = std::clamp(arg(0, 1) - 1, 0, rows - 1);
        col = std::clamp(arg(1, 1) - 1, 0, cols - 1);
        break;
      case 'C':
        col = std::min(col + arg(0, 1), cols - 1);
        break;
      case 'G':
        col = std::clamp(arg(0, 1) - 1, 0, cols - 1);
        break;
      case 'm':
        if (p.size() == 1 && p[0] < 0) p[0] = 0;
        Sgr(p);
        break;
      case 'r':
        top = arg(0, 1) - 1;
        bottom = arg(1, rows) - 1;
        row = col = 0;
        break;
      case 'S':
        Scroll(arg(0, 1));
        break;
      case 'T':
        Scroll(-arg(0, 1));
        break;
      case '@': {  // insert blanks at the cursor; the rest of the line moves right
        const int n = std::min(arg(0, 1), cols - col);
        std::copy_backward(&At(row, col), &At(row, 0) + cols - n, &At(row, 0) + cols);
        std::fill_n(&At(row, col), n, Blank());
        break;
      }
      case 'P': {  // delete cells at the cursor; the rest of the line moves left
        const int n = std::min(arg(0, 1), cols - col);
        std::copy(&At(row, col) + n, &At(row, 0) + cols, &At(row, col));
        std::fill_n(&At(row, 0) + cols - n, n, Blank());
        break;
      }
      case 'n':
        if (arg(0, 0) == 5) {
          ++statusQueries;
          if (answering) answers += "\x1b[0n";
        }
        break;
      case 'c':
        if (answering) {
          answers += "\x1b[?62c";
        } else {
          errors += "unexpected device attributes request;";
        }
        break;
      case 'q':
        break;
      case 'J':
        if (arg(0, 0) == 2) std::fill(cells.begin(), cells.end(), Blank());
        break;
      default:
        errors += std::string("unexpected CSI final ") + final + ";";
    }
  }

  // Plays what is whole of `more` after what was left over; an unfinished sequence or
  // character at the end waits for the next call.
  void Feed(const std::string& more) {
    pending += more;
    const size_t used = Consume(pending);
    pending.erase(0, used);
  }
  // Plays bytes that must be whole.
  void Play(const std::string& bytes) {
    if (Consume(bytes) != bytes.size()) errors += "unfinished sequence;";
  }

  size_t Consume(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        const escapes::Token t = escapes::Next(std::string_view(bytes).substr(i));
        if (t.kind == escapes::Kind::kPartial) return i;
        if (t.kind == escapes::Kind::kCsi) {
          std::string_view params = t.Inside();
          if (!params.empty() && params.back() == ' ') params.remove_suffix(1);
          if (!params.empty() && params.back() == '$') {
            if (!answering) errors += "unexpected request;";
          } else {
            Csi(params, t.final);
          }
        } else if (t.kind == escapes::Kind::kString && t.introducer == ']') {
          const std::string body(t.body);  // 4;N;rgb:...
          const size_t semi = body.find(';', 2);
          const bool entry = body.rfind("4;", 0) == 0 && semi != std::string::npos;
          const int index = entry ? std::atoi(body.substr(2, semi - 2).c_str()) : -1;
          if (answering && entry && body.substr(semi + 1) == "?") {
            // a palette question, which this terminal does not answer
          } else if (!entry || index < 0 || index > 15) {
            errors += "unexpected OSC;";
          } else {
            palette[index] = body.substr(semi + 1);
          }
        } else if (answering && t.kind == escapes::Kind::kString && t.introducer == 'P') {
          // a capability question, unanswered
        } else if (answering && t.kind == escapes::Kind::kAborted) {
          // a sequence cut short (by a signal, and then CAN), which a terminal drops
        } else {
          errors += "unexpected escape;";
        }
        i += t.length;
      } else if (b == '\r') {
        col = 0;
        ++i;
      } else if (b == '\n') {
        if (row == bottom) {
          Scroll(1);
        } else if (row < rows - 1) {
          ++row;
        }
        ++i;
      } else if (b == 0x18 && answering) {
        ++i;  // CAN: ends whatever sequence was under way
      } else if (b < 0x20 || b == 0x7F) {
        errors += "control byte " + std::to_string(b) + ";";
        ++i;
      } else {
        const size_t len = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (i + len > bytes.size()) return i;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : b & 0x0F;
        for (size_t k = 1; k < len && i + k < bytes.size(); ++k)
          cp = cp << 6 | (bytes[i + k] & 0x3F);
        if (cp >= 0x80 && cp < 0xA0) errors += "C1 control;";
        Glyph& g = At(row, col);
        g.cp = cp;
        g.fg = fg;
        g.bg = bg;
        if (col < cols - 1) ++col;  // autowrap is off: the last column sticks
        i += len;
      }
    }
    return i;
  }
};

// How the model names a colour the renderer wrote in `mode`.
inline std::string ColourName(uint32_t ink, terminal::ColorMode mode) {
  switch (mode) {
    case terminal::ColorMode::kTrueColor:
      return "rgb" + std::to_string(ink >> 16 & 0xFF) + "," + std::to_string(ink >> 8 & 0xFF) +
             "," + std::to_string(ink & 0xFF);
    case terminal::ColorMode::kIndexed:
      return "idx" + std::to_string(ink);
    case terminal::ColorMode::kPalette:
    case terminal::ColorMode::kAnsi16:
      return "pal" + std::to_string(ink);
  }
  return "";
}

// The margin's black as the model names it.
inline std::string MarginName(terminal::ColorMode mode) {
  switch (mode) {
    case terminal::ColorMode::kTrueColor:
      return "rgb0,0,0";
    case terminal::ColorMode::kIndexed:
    case terminal::ColorMode::kPalette:
      return "idx16";
    case terminal::ColorMode::kAnsi16:
      return "pal0";
  }
  return "";
}

// The differences between what the model shows and the frame, the picture centred and black
// blanks around it, for at most `limit` cells; colours the glyph does not show are not
// compared. Empty when the model shows the frame.
inline std::string Differences(const ScreenModel& model, const pc::FrameView& view,
                               terminal::ColorMode mode, int limit = 3) {
  std::array<terminal::Cell, terminal::kCells> want;
  bool blinking = false;
  sgr::BuildCells(view, mode, want, blinking);
  const int r0 = std::max(model.rows - terminal::kRows, 0) / 2;
  const int c0 = std::max(model.cols - terminal::kColumns, 0) / 2;
  // Each colour's name is made once a call: the soaks compare 2,000 cells a frame.
  std::unordered_map<uint32_t, std::string> names;
  const auto name = [&](uint32_t ink) -> const std::string& {
    auto it = names.find(ink);
    if (it == names.end()) it = names.emplace(ink, ColourName(ink, mode)).first;
    return it->second;
  };
  const std::string margin = MarginName(mode);
  std::string report;
  int wrong = 0;
  for (int r = 0; r < model.rows && wrong < limit; ++r) {
    for (int c = 0; c < model.cols && wrong < limit; ++c) {
      const ScreenModel::Glyph& g = model.At(r, c);
      const int pr = r - r0, pcol = c - c0;
      bool ok;
      if (pr < 0 || pr >= terminal::kRows || pcol < 0 || pcol >= terminal::kColumns) {
        ok = g.cp == U' ' && g.bg == margin;
      } else {
        const terminal::Cell& w = want[pr * terminal::kColumns + pcol];
        const bool blank = w.ch == 0x20;
        ok = g.cp == (blank ? U' ' : pc::Cp437ToUnicode(w.ch)) &&
             (blank || w.fg >= 0xFFFFFFFE || g.fg == name(w.fg)) &&
             (w.bg >= 0xFFFFFFFE || g.bg == name(w.bg));
      }
      if (!ok) {
        ++wrong;
        report += "cell " + std::to_string(c + 1) + "," + std::to_string(r + 1) + " shows U+" +
                  std::to_string(static_cast<uint32_t>(g.cp)) + " " + g.fg + "/" + g.bg + "; ";
      }
    }
  }
  return report;
}

}  // namespace terminal_model
