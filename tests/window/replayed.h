// What the window should show, from the headless run of the same keys: `movrakit replay` runs
// a key script on the test's issue and dumps the machine at the script's `dump` lines, and
// `movrakit render --dump` draws each dump as the display shows it. A dump can be drawn at
// another frame than its own too, to get both halves of a blink.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/window/xdisplay.h"

namespace window_test {

class Replayed {
 public:
  // Runs `script` on the issue in `issueDir`, dumping into `outDir`.
  Replayed(const fs::path& issueDir, const fs::path& outDir, const std::string& script);
  // Whether replay ran and wrote its dumps; `Error()` says why not.
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  bool Has(const std::string& dump) const;
  nlohmann::json Dump(const std::string& dump) const;
  // The dump drawn as the display shows it (with `aspect`, in the 4:3 shape), or drawn in
  // `frame`'s blink and cursor phase.
  Picture Frame(const std::string& dump, bool aspect = false);
  Picture FrameIn(const std::string& dump, int64_t frame);

 private:
  Picture Render(const fs::path& json, const fs::path& png, bool aspect);
  fs::path out_;
  bool ok_ = false;
  std::string error_;
  std::map<std::string, Picture> drawn_;
};

}  // namespace window_test
