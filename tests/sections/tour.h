// A reader walking the magazine: the whole program runs on a small fixture issue, and at each
// step the tour waits until the program stops for the reader (a menu's key read, or a page
// viewer's first look at the keyboard port), takes a look at the machine and types the step's
// keys. Every displayed frame is kept, so a test can ask how a screen was left.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/pc/machine.h"
#include "shell/images/images.h"
#include "tests/support/issue_builder.h"
#include "tests/support/testing.h"

namespace tour {

using Cells = std::array<uint8_t, 4000>;

// Where a step stops: a key read through DOS (menus, the missing-NEWS screen), or the page
// viewer polling the keyboard port.
enum class At { kKeyRead, kViewer };

// One displayed frame.
struct Shot {
  Cells cells{};
  std::array<uint8_t, 768> dac{};
  uint8_t charHeight = 16;
};

// The machine as a step found it.
struct Look {
  Cells cells{};
  std::array<uint8_t, 768> dac{};
  uint32_t heapUsed = 0;
  bool cursorVisible = false;
  size_t shot = 0;  // the number of frames displayed before the look
  uint16_t Cell(int col, int row) const {
    const int at = ((row - 1) * 80 + (col - 1)) * 2;
    return static_cast<uint16_t>(cells[at] | cells[at + 1] << 8);
  }
  uint8_t Char(int col, int row) const { return static_cast<uint8_t>(Cell(col, row)); }
  uint8_t Attr(int col, int row) const { return static_cast<uint8_t>(Cell(col, row) >> 8); }
  std::string Text(int col, int row, int length) const;
};

// Script lines that tap each of the space-separated key names in turn.
std::string Taps(const std::string& names);
// Script lines that hold a key down for `frames` frames.
std::string Hold(const std::string& name, int frames);

class Tour {
 public:
  explicit Tour(const std::vector<testing_support::FixtureEntry>& issue);
  // A tour of the issue already in `dir` (its ARTICLES.DAT), as the kit made it.
  explicit Tour(const std::filesystem::path& dir);
  // Adds a step: at the next stop of kind `at`, keep a look under `name`, then run `keys`
  // (script lines, see Taps and Hold).
  Tour& Then(At at, const std::string& name, const std::string& keys);
  // Runs the program through every step and on to its end.
  const pc::ProgramResult& Run();

  const Look& Seen(const std::string& name) const;
  bool Saw(const std::string& name) const { return looks_.count(name) > 0; }
  const std::vector<Shot>& Shots() const { return shots_; }
  testing_support::Rig& Rig() { return *rig_; }
  // The heap a run keeps for its whole length: the directory and the saved DOS screen.
  uint32_t SteadyHeap() const;

 private:
  struct Step {
    At at;
    std::string name;
    std::string keys;
  };
  void Setup();
  void OnDump(pc::Machine& m);

  testing_support::TempDir fixtureDir_;
  std::filesystem::path dir_;  // the issue's folder
  int entries_ = 0;
  std::unique_ptr<testing_support::Rig> rig_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int64_t searchedFrames_ = 0;
  std::map<std::string, Look> looks_;
  std::vector<Shot> shots_;
};

// What the shell's heap holds besides the steady part while a menu of n items runs.
uint32_t MenuHeap(int items);
uint32_t RoundToGranule(uint32_t bytes);

// A built-in image's lines from `firstLine` as a full screen; the rows a shorter image does
// not reach are zero.
Cells ImageCells(const images::BuiltInImage& image, int firstLine = 1);

// A menu item as the screen should show it: its text at (col, row) in its normal attribute.
struct ShownItem {
  std::string text;
  int col, row;
  uint8_t normal;
};
// Expects every cell of `look` to be the background's but for the items, drawn in their
// normal attribute and the item numbered `lit` (from 1) in `highlight`; later items are drawn
// over earlier ones, and cells past the buffer are not expected.
void ExpectMenuScreen(const Look& look, const Cells& background,
                      const std::vector<ShownItem>& items, int lit, uint8_t highlight,
                      const std::string& where);

// The screen transitions as they show on the display.
enum class Leave {
  kUnknown,
  kScrollOutUp,
  kScrollOutDown,
  kSplitSlideOut,
  kWeaveSlideOut,
  kSlideOutRight,
  kSqueezeOut,
  kRowWipe,
  kColumnWipeWeave,
  kColumnWipeInward,
};
const char* LeaveName(Leave leave);
// Which transition took the screen of `last` (the last look at a screen, before the key that
// left it) off the display, judged by the first displayed frame that differs from it, or for
// the column wipes, which both start with column 1, the first frame that tells them apart.
Leave ClassifyLeave(const Look& last, const std::vector<Shot>& shots);

}  // namespace tour
