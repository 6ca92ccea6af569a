// The scripted virtual clock and the JSON snapshots.
#include "hosts/headless/headless.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "console/pc/cp437.h"
#include "console/pc/hardware.h"
#include "console/pc/json.h"
#include "console/pc/keys.h"

namespace headless {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The longest wait one line can ask for: a day of display time. Nothing a script shows needs
// more, and a larger count would only keep a replay busy for minutes presenting frames.
constexpr int64_t kMaxMs = 24 * 60 * 60 * 1000;
constexpr int64_t kMaxFrames = pc::Ms(kMaxMs) / pc::kTicksPerFrame;

bool ParseCount(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= 0;
}

// Takes the first word off `s` (which starts at a non-blank) and the blanks after it.
std::string_view NextWord(std::string_view& s) {
  const size_t end = std::min(s.find_first_of(" \t"), s.size());
  const std::string_view word = s.substr(0, end);
  s = Trim(s.substr(end));
  return word;
}

bool ValidDumpName(std::string_view s) {
  if (s.empty() || s.size() > 100 || s == "." || s == "..") return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<Action>> ParseScript(std::string_view text, std::string& error) {
  std::vector<Action> actions;
  int lineNo = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    // The verb, its argument (the next word, when the verb takes one) and what follows, which
    // must be nothing or a comment. The argument is taken before a comment is looked for, so
    // `tap #` types the key '#'.
    std::string_view rest = line;
    const std::string_view verb = NextWord(rest);
    const bool takesArgument = verb != "wait-input" && verb != "break";
    const std::string_view arg = takesArgument ? NextWord(rest) : std::string_view{};
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why + ": " + std::string(line);
      return std::nullopt;
    };
    if (!rest.empty() && rest.front() != '#') {
      if (!takesArgument) return fail("'" + std::string(verb) + "' takes no argument");
      return fail("unexpected '" + std::string(rest) +
                  "' after the argument (a comment starts with #)");
    }
    Action a;
    a.line = lineNo;
    if (verb == "wait-input" || verb == "break") {
      a.type = verb == "break" ? Action::Type::kBreak : Action::Type::kWaitInput;
      actions.push_back(a);
    } else if (verb == "frames" || verb == "ms") {
      int64_t n = 0;
      if (!ParseCount(arg, n)) return fail("expected a whole number");
      const int64_t most = verb == "frames" ? kMaxFrames : kMaxMs;
      if (n > most) {
        return fail("more than a day of display time (at most " + std::to_string(most) + " " +
                    std::string(verb) + ")");
      }
      a.type = Action::Type::kAdvance;
      a.ticks = verb == "frames" ? pc::Frames(n) : pc::Ms(n);
      actions.push_back(a);
    } else if (verb == "press" || verb == "release" || verb == "tap") {
      const auto key = pc::KeyByName(arg);
      if (!key) return fail("unknown key '" + std::string(arg) + "'");
      a.key = *key;
      if (verb == "release") {
        a.type = Action::Type::kRelease;
        actions.push_back(a);
      } else {
        a.type = Action::Type::kPress;
        actions.push_back(a);
        if (verb == "tap") {
          Action frame{Action::Type::kAdvance, pc::Frames(1), {}, {}, lineNo};
          actions.push_back(frame);
          a.type = Action::Type::kRelease;
          actions.push_back(a);
        }
      }
    } else if (verb == "dump") {
      if (!ValidDumpName(arg))
        return fail("a dump needs a name of letters, digits, '-', '_' or '.'");
      a.type = Action::Type::kDump;
      a.name = std::string(arg);
      actions.push_back(a);
    } else {
      return fail("unknown command '" + std::string(verb) + "'");
    }
  }
  return actions;
}

void ScriptedHost::Load(std::string_view script) {
  std::string error;
  auto parsed = ParseScript(script, error);
  if (!parsed) throw std::invalid_argument(error);
  for (Action& a : *parsed) actions_.push_back(std::move(a));
}

void ScriptedHost::Restart(std::vector<Action> actions) {
  actions_ = std::move(actions);
  next_ = 0;
  now_ = 0;
  target_.reset();
  waitingForInput_ = false;
  inputAfterBlock_ = 0;
  actedInBlock_ = UINT64_MAX;
  framesPresented_ = 0;
}

void ScriptedHost::AdvanceTo(pc::Machine& machine, pc::Ticks t) {
  for (pc::Ticks r = pc::NextRetraceStart(now_); r <= t; r = pc::NextRetraceStart(now_)) {
    now_ = r;
    ++framesPresented_;
    if (onFrame) onFrame(machine.View());
  }
  now_ = t;
}

// Each line acts only while the program is blocked; the program runs on from every line
// that gives it input before the next line acts.
void ScriptedHost::Wait(pc::Machine& machine, pc::Ticks deadline, pc::WaitKind kind) {
  for (;;) {
    if (target_) {
      if (deadline <= *target_) {
        AdvanceTo(machine, deadline);
        return;
      }
      AdvanceTo(machine, *target_);
      target_.reset();
      continue;
    }
    if (waitingForInput_) {
      // A key read that is already waiting counts at once; so does a wait after a port read,
      // unless an earlier line acted during it.
      const bool asks = kind == pc::WaitKind::kKey ||
                        (kind == pc::WaitKind::kPort && machine.BlockCount() > inputAfterBlock_);
      if (asks) {
        waitingForInput_ = false;
        continue;
      }
      AdvanceTo(machine, deadline);
      return;
    }
    if (next_ == actions_.size()) {
      if (!freeRunning_ || deadline == pc::kForever) throw pc::HostStop{124};
      AdvanceTo(machine, deadline);
      return;
    }
    const Action& a = actions_[next_++];
    // A wait the program reached before this line was read counts for `wait-input`, unless an
    // earlier line already acted during it (a key let go in a page's frame: the page reads it
    // in the next frame).
    const uint64_t block = machine.BlockCount();
    const bool earlierLineActedHere = actedInBlock_ == block;
    actedInBlock_ = block;
    switch (a.type) {
      case Action::Type::kWaitInput:
        waitingForInput_ = true;
        inputAfterBlock_ = earlierLineActedHere ? block : block - 1;
        break;
      case Action::Type::kAdvance:
        target_ = now_ + a.ticks;
        break;
      case Action::Type::kPress:
        machine.KeyDown(a.key);
        return;
      case Action::Type::kRelease:
        machine.KeyUp(a.key.scan);
        return;
      case Action::Type::kBreak:
        machine.CtrlBreak();
        return;
      case Action::Type::kDump:
        if (onDump) onDump(a.name, machine);
        break;
    }
  }
}

std::vector<std::string> ScreenText(const uint8_t* text) {
  std::vector<std::string> rows;
  for (int r = 0; r < pc::kTextRows; ++r) {
    std::string row;
    for (int c = 0; c < pc::kTextColumns; ++c) {
      pc::AppendCp437AsUtf8(row, text[r * pc::kTextRowBytes + c * 2]);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

void AppendHex(std::string& out, const uint8_t* bytes, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  out += '"';
}

const char* WaitName(pc::WaitKind kind) {
  switch (kind) {
    case pc::WaitKind::kKey:
      return "key";
    case pc::WaitKind::kPort:
      return "port";
    default:
      return "none";
  }
}

}  // namespace

std::string SnapshotJson(const pc::Machine& m, pc::Ticks now) {
  const pc::FrameView v = m.View();
  const pc::ProgramResult& result = m.Result();
  std::string out = "{";
  out += "\"frame\":" + std::to_string(pc::FrameAt(now));
  out += ",\"ms\":" + std::to_string(now / pc::kTicksPerMs);
  out += ",\"text\":[";
  const auto rows = ScreenText(m.Text());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    pc::AppendJsonString(out, rows[i]);
  }
  out += "],\"cells\":";
  AppendHex(out, m.Text(), pc::kTextScreenBytes);
  out += ",\"dac\":";
  AppendHex(out, m.DacModel().Data(), 768);
  out += ",\"cursor\":{\"col\":" + std::to_string(m.Bda()[pc::kBdaCursorCol] + 1) +
         ",\"row\":" + std::to_string(m.Bda()[pc::kBdaCursorRow] + 1) + "}";
  out += std::string(",\"cursorVisible\":") + (v.cursorVisible ? "true" : "false");
  out += ",\"charHeight\":" + std::to_string(v.charHeight);
  // What the display shows beyond the first 25 rows and the BIOS's view of the cursor: the
  // whole buffer (a squeezed frame shows up to 400 rows), the CRTC's start address and cursor,
  // the attribute controller's palette map and blink mode, and the frame whose retrace start
  // shows this state next (whose phase the blinking cells and the cursor are drawn in).
  out += ",\"buffer\":";
  AppendHex(out, v.text, pc::kTextBufferSize);
  out += ",\"startAddress\":" + std::to_string(v.startAddress);
  out += ",\"crtcCursor\":{\"location\":" + std::to_string(v.cursorLocation) +
         ",\"start\":" + std::to_string(v.cursorStart) + ",\"end\":" + std::to_string(v.cursorEnd) +
         "}";
  out += ",\"paletteMap\":";
  AppendHex(out, v.paletteMap, 16);
  out += std::string(",\"blinkEnabled\":") + (v.blinkEnabled ? "true" : "false");
  out += ",\"displayFrame\":" + std::to_string(pc::FrameAt(pc::NextRetraceStart(now)));
  out += ",\"videoMode\":" + std::to_string(v.videoMode);
  out += ",\"heapUsed\":" + std::to_string(m.ProgramHeap().Used());
  out += ",\"keyRate\":{\"delay\":" + std::to_string(m.KeyboardModel().DelayCode()) +
         ",\"rate\":" + std::to_string(m.KeyboardModel().RateCode()) + "}";
  out += std::string(",\"waiting\":\"") + (m.Blocked() ? WaitName(m.Waiting()) : "none") + "\"";
  out += std::string(",\"ended\":") + (result.ended ? "true" : "false");
  out += ",\"exitCode\":" + (result.ended ? std::to_string(result.exitCode) : std::string("null"));
  out += "}\n";
  return out;
}

}  // namespace headless
