// The tour: a scripted reader that looks again at every stop, and the reading of a
// transition from the frames it displayed.
#include "tests/sections/tour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "articles/articles.h"
#include "effects/transitions.h"
#include "shell/program.h"

namespace tour {

namespace {

// The longest a step may wait for its stop before the tour gives up on the run.
constexpr int64_t kStepPatienceFrames = 5000;
// The blank a console wipe leaves with the console's attribute of an ordinary DOS screen.
constexpr uint16_t kConsoleColumnBlank = 0x0700;
constexpr uint16_t kConsoleRowBlank = 0x0720;
constexpr uint32_t kMenuItemBytes = 75;  // length byte, 70 characters, four attribute bytes

uint16_t CellOf(const Cells& c, int col, int row) {
  const int at = ((row - 1) * 80 + (col - 1)) * 2;
  return static_cast<uint16_t>(c[at] | c[at + 1] << 8);
}

void SetCell(Cells& c, int col, int row, uint16_t v) {
  const int at = ((row - 1) * 80 + (col - 1)) * 2;
  c[at] = static_cast<uint8_t>(v);
  c[at + 1] = static_cast<uint8_t>(v >> 8);
}

// One left or right shift of a row, as the slides do it each frame.
void ShiftRow(const Cells& from, Cells& to, int row, bool left) {
  for (int c = 1; c <= 80; ++c) {
    uint16_t v = 0;
    if (left && c <= 78) v = CellOf(from, c + 1, row);
    if (!left && c >= 3) v = CellOf(from, c - 1, row);
    SetCell(to, c, row, v);
  }
}

// The screen after the first step of each frame-paced transition.
Cells FirstStep(const Cells& b, Leave leave) {
  Cells n{};
  for (int r = 1; r <= 25; ++r) {
    switch (leave) {
      case Leave::kScrollOutUp:
        for (int c = 1; c <= 80; ++c) SetCell(n, c, r, r <= 23 ? CellOf(b, c, r + 1) : 0);
        break;
      case Leave::kScrollOutDown:
        for (int c = 1; c <= 80; ++c) SetCell(n, c, r, r >= 3 ? CellOf(b, c, r - 1) : 0);
        break;
      case Leave::kSplitSlideOut:
        ShiftRow(b, n, r, r <= 13);
        break;
      case Leave::kWeaveSlideOut:
        ShiftRow(b, n, r, r % 2 == 1);
        break;
      case Leave::kSlideOutRight:
        ShiftRow(b, n, r, false);
        break;
      default:
        break;
    }
  }
  return n;
}

// The columns (1-79) that a console column wipe has cleared in `n`, in ascending order;
// false when anything else changed.
bool ClearedColumns(const Cells& b, const Cells& n, std::vector<int>& cleared) {
  cleared.clear();
  for (int c = 1; c <= 80; ++c) {
    bool same = true, blank = true;
    for (int r = 1; r <= 25; ++r) {
      same = same && CellOf(b, c, r) == CellOf(n, c, r);
      blank = blank && CellOf(n, c, r) == kConsoleColumnBlank;
    }
    if (same) continue;
    if (!blank || c == 80) return false;
    cleared.push_back(c);
  }
  return true;
}

// The rows a row wipe has blanked in `n`, in ascending order; false when anything else
// changed.
bool ClearedRows(const Cells& b, const Cells& n, std::vector<int>& cleared) {
  cleared.clear();
  for (int r = 1; r <= 25; ++r) {
    bool same = true, blank = true;
    for (int c = 1; c <= 80; ++c) {
      same = same && CellOf(b, c, r) == CellOf(n, c, r);
      blank = blank && CellOf(n, c, r) == kConsoleRowBlank;
    }
    if (same) continue;
    if (!blank) return false;
    cleared.push_back(r);
  }
  return true;
}

// True when `set` (ascending) is exactly the first entries of `order`, column 80 left out.
template <size_t N>
bool IsPrefix(const std::vector<int>& set, const std::array<uint8_t, N>& order) {
  if (set.empty()) return false;
  std::vector<int> prefix;
  for (uint8_t v : order) {
    if (prefix.size() == set.size()) break;
    if (v != 80) prefix.push_back(v);
  }
  std::sort(prefix.begin(), prefix.end());
  return prefix == set;
}

}  // namespace

std::string Look::Text(int col, int row, int length) const {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(Char(col + i, row));
  return s;
}

std::string Taps(const std::string& names) {
  std::istringstream in(names);
  std::string out, name;
  while (in >> name) out += "tap " + name + "\n";
  return out;
}

std::string Hold(const std::string& name, int frames) {
  return "press " + name + "\nframes " + std::to_string(frames) + "\nrelease " + name + "\n";
}

Tour::Tour(const std::vector<testing_support::FixtureEntry>& issue) : dir_(fixtureDir_.path()) {
  testing_support::WriteIssue(dir_, issue);
  entries_ = static_cast<int>(issue.size());
  Setup();
}

Tour::Tour(const std::filesystem::path& dir) : dir_(dir) {
  // The entries are the run of tagged records from the start, as the reader counts them.
  std::ifstream in(dir / "ARTICLES.DAT", std::ios::binary);
  std::array<uint8_t, articles::kEntrySize> record{};
  while (entries_ < articles::kMaxEntries &&
         in.read(reinterpret_cast<char*>(record.data()), record.size()) &&
         articles::HasEntryTag(record)) {
    ++entries_;
  }
  Setup();
}

void Tour::Setup() {
  pc::MachineSettings settings;
  settings.dir = dir_;
  rig_ = std::make_unique<testing_support::Rig>(settings);
  rig_->host.SetFreeRunning(false);
  rig_->host.onFrame = [this](const pc::FrameView& v) {
    Shot s;
    std::copy(v.text, v.text + s.cells.size(), s.cells.begin());
    std::copy(v.dac, v.dac + s.dac.size(), s.dac.begin());
    s.charHeight = v.charHeight;
    shots_.push_back(s);
  };
  rig_->host.onDump = [this](const std::string&, pc::Machine& m) { OnDump(m); };
}

Tour& Tour::Then(At at, const std::string& name, const std::string& keys) {
  steps_.push_back({at, name, keys});
  return *this;
}

const pc::ProgramResult& Tour::Run() {
  rig_->host.Load("wait-input\ndump step\n");
  return rig_->m().Run(shell::ProgramEntry);
}

const Look& Tour::Seen(const std::string& name) const {
  static const Look kNone{};
  const auto it = looks_.find(name);
  if (it == looks_.end()) {
    ADD_FAILURE() << "the tour never reached '" << name << "'";
    return kNone;
  }
  return it->second;
}

uint32_t Tour::SteadyHeap() const {
  return RoundToGranule(entries_ * 84u) + 4000;
}

// Called while the program is blocked. The host's script only ever holds what this adds, so
// a step's keys act right where the step found the program.
void Tour::OnDump(pc::Machine& m) {
  if (next_ >= steps_.size()) return;
  const Step& step = steps_[next_];
  const pc::WaitKind want = step.at == At::kKeyRead ? pc::WaitKind::kKey : pc::WaitKind::kPort;
  if (m.Blocked() && m.Waiting() == want) {
    Look look;
    std::copy(m.Text(), m.Text() + look.cells.size(), look.cells.begin());
    const uint8_t* dac = m.DacModel().Data();
    std::copy(dac, dac + look.dac.size(), look.dac.begin());
    look.heapUsed = m.ProgramHeap().Used();
    look.cursorVisible = m.View().cursorVisible;
    look.shot = shots_.size();
    EXPECT_EQ(looks_.count(step.name), 0u) << "two steps are called '" << step.name << "'";
    looks_[step.name] = look;
    const std::string keys = step.keys;
    searchedFrames_ = 0;
    ++next_;
    // Three frames after the keys let a viewer that was left get past its last frame, so the
    // next stop belongs to the next screen. A last step gives the program time to end.
    rig_->host.Load(
        keys + (next_ < steps_.size() ? "frames 3\nwait-input\ndump step\n" : "frames 3000\n"));
    return;
  }
  if (++searchedFrames_ > kStepPatienceFrames) {
    ADD_FAILURE() << "step '" << step.name << "' never came: the program keeps waiting at "
                  << (m.Waiting() == pc::WaitKind::kKey ? "a key read" : "the keyboard port");
    throw pc::HostStop{1};
  }
  rig_->host.Load("frames 1\nwait-input\ndump step\n");
}

uint32_t RoundToGranule(uint32_t bytes) {
  return (bytes + 7) / 8 * 8;
}

uint32_t MenuHeap(int items) {
  return RoundToGranule(items * kMenuItemBytes);
}

Cells ImageCells(const images::BuiltInImage& image, int firstLine) {
  Cells c{};
  const size_t from = (firstLine - 1) * 160u;
  const size_t n = std::min<size_t>(c.size(), image.size - from);
  std::copy(image.bytes + from, image.bytes + from + n, c.begin());
  return c;
}

const char* LeaveName(Leave leave) {
  switch (leave) {
    case Leave::kScrollOutUp:
      return "ScrollOutUp";
    case Leave::kScrollOutDown:
      return "ScrollOutDown";
    case Leave::kSplitSlideOut:
      return "SplitSlideOut";
    case Leave::kWeaveSlideOut:
      return "WeaveSlideOut";
    case Leave::kSlideOutRight:
      return "SlideOutRight";
    case Leave::kSqueezeOut:
      return "SqueezeOut";
    case Leave::kRowWipe:
      return "RowWipe";
    case Leave::kColumnWipeWeave:
      return "ColumnWipeWeave";
    case Leave::kColumnWipeInward:
      return "ColumnWipeInward";
    default:
      return "unknown";
  }
}

Leave ClassifyLeave(const Look& last, const std::vector<Shot>& shots) {
  size_t i = last.shot;
  while (i < shots.size() && shots[i].cells == last.cells && shots[i].charHeight == 16) ++i;
  if (i == shots.size()) return Leave::kUnknown;
  const Shot& first = shots[i];
  if (first.charHeight < 16) return Leave::kSqueezeOut;
  for (Leave l : {Leave::kScrollOutUp, Leave::kScrollOutDown, Leave::kSplitSlideOut,
                  Leave::kWeaveSlideOut, Leave::kSlideOutRight}) {
    if (first.cells == FirstStep(last.cells, l)) return l;
  }
  // The scrolls blank the row that never moves before their first frame.
  for (Leave l : {Leave::kScrollOutUp, Leave::kScrollOutDown}) {
    Cells blanked = last.cells;
    const int row = l == Leave::kScrollOutUp ? 25 : 1;
    for (int c = 1; c <= 80; ++c) SetCell(blanked, c, row, 0);
    if (first.cells != blanked) continue;
    size_t j = i;
    while (j < shots.size() && shots[j].cells == blanked) ++j;
    if (j < shots.size() && shots[j].cells == FirstStep(last.cells, l)) return l;
  }
  std::vector<int> set;
  if (ClearedRows(last.cells, first.cells, set) && IsPrefix(set, effects::RowWipeOrder)) {
    return Leave::kRowWipe;
  }
  // The two column wipes both start with column 1; a later frame tells them apart.
  for (; i < shots.size(); ++i) {
    if (!ClearedColumns(last.cells, shots[i].cells, set)) return Leave::kUnknown;
    const bool weave = IsPrefix(set, effects::WeaveColumnOrder);
    const bool inward = IsPrefix(set, effects::InwardColumnOrder);
    if (weave != inward) return weave ? Leave::kColumnWipeWeave : Leave::kColumnWipeInward;
    if (!weave) return Leave::kUnknown;
  }
  return Leave::kUnknown;
}

void ExpectMenuScreen(const Look& look, const Cells& background,
                      const std::vector<ShownItem>& items, int lit, uint8_t highlight,
                      const std::string& where) {
  Cells want = background;
  for (size_t i = 0; i < items.size(); ++i) {
    const uint8_t attr = static_cast<int>(i) + 1 == lit ? highlight : items[i].normal;
    for (size_t k = 0; k < items[i].text.size(); ++k) {
      const size_t at = ((items[i].row - 1) * 80 + (items[i].col - 1) + k) * 2;
      if (at + 1 >= want.size()) break;
      want[at] = static_cast<uint8_t>(items[i].text[k]);
      want[at + 1] = attr;
    }
  }
  int wrong = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const size_t at = ((r - 1) * 80 + (c - 1)) * 2;
      const uint16_t w = static_cast<uint16_t>(want[at] | want[at + 1] << 8);
      if (look.Cell(c, r) != w && wrong++ < 5) {
        ADD_FAILURE() << where << ": cell (" << c << ", " << r << ") is 0x" << std::hex
                      << look.Cell(c, r) << ", expected 0x" << w;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << where;
}

}  // namespace tour
