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
      case Action::Type::kRelease:
      case Action::Type::kBreak:
        script::Apply(*script::KeyEventOf(a), machine);
        return;
      case Action::Type::kDump:
        if (onDump) onDump(a.name, machine);
        break;
    }
  }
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
