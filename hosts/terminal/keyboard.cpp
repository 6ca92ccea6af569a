// Escape-sequence decoding and the hold rule. The decoder takes the bytes token by token as
// escapes::Next reads them, and knows the sequences of the common terminal families (CSI and SS3
// cursor and function keys, the "~" editing keys, the kitty protocol's CSI u with modifiers and
// event types) and the answers to the host's questions; every other sequence is swallowed whole so
// that nothing of it is taken for typed keys.
#include "hosts/terminal/keyboard.h"

#include <algorithm>
#include <charconv>

#include "console/pc/cp437.h"
#include "console/pc/hardware.h"
#include "console/pc/keys.h"
#include "escapes/tokens.h"

namespace terminal {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kCtrlBackslash = 0x1C;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kDel = 0x7F;
constexpr size_t kMaxPending = 4096;  // a runaway string is dropped, not buffered for ever

// A keyboard's reading of the sequences: an Esc and a graphic character are Alt and that key
// (Alt+^ and Alt+_ too), and the only strings are the answers' OSC and DCS.
constexpr escapes::Reading kKeyReading{escapes::kOsc | escapes::kDcs, true};

// Kitty protocol modifier bits (the parameter minus one).
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;

// Kitty protocol functional key codes in the private use area.
constexpr int kKittyKeypadEnter = 57414;
constexpr int kKittyKeypad0 = 57399;
constexpr int kKittyKeypadLeft = 57417;
constexpr int kKittyFirstPrivate = 57344;

// Parameters of a control sequence: numbers separated by ';', each with ':' sub-parameters.
struct Params {
  int value[8][3] = {};
  bool given[8][3] = {};
  int count = 0;
  int Get(int i, int sub, int fallback) const {
    return i < count && given[i][sub] ? value[i][sub] : fallback;
  }
};

Params ParseParams(std::string_view s) {
  Params p;
  int i = 0, sub = 0;
  p.count = s.empty() ? 0 : 1;
  for (size_t pos = 0; pos < s.size();) {
    const char c = s[pos];
    if (c == ';') {
      if (++i >= 8) break;
      p.count = i + 1;
      sub = 0;
      ++pos;
    } else if (c == ':') {
      sub = std::min(sub + 1, 2);
      ++pos;
    } else if (c >= '0' && c <= '9') {
      int v = 0;
      const auto [end, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), v);
      pos = static_cast<size_t>(end - s.data());
      if (ec == std::errc()) {
        p.value[i][sub] = v;
        p.given[i][sub] = true;
      }
    } else {
      ++pos;
    }
  }
  return p;
}

Input KeyInput(pc::KeyStroke key, int event, bool escaped) {
  Input in;
  in.kind = event == 3   ? Input::Kind::kRelease
            : event == 2 ? Input::Kind::kRepeat
                         : Input::Kind::kPress;
  in.key = key;
  in.escaped = escaped;
  return in;
}

// A key with no character (the cursor and function keys), or scan 0 when `code` names none.
uint8_t TildeKeyScan(int code) {
  switch (code) {
    case 1:
    case 7:
      return pc::kScanHome;
    case 2:
      return pc::kScanInsert;
    case 3:
      return pc::kScanDelete;
    case 4:
    case 8:
      return pc::kScanEnd;
    case 5:
      return pc::kScanPgUp;
    case 6:
      return pc::kScanPgDn;
    case 23:
      return pc::kScanF11;
    case 24:
      return pc::kScanF12;
    default:
      break;
  }
  if (code >= 11 && code <= 15) return static_cast<uint8_t>(pc::kScanF1 + code - 11);
  if (code >= 17 && code <= 21) return static_cast<uint8_t>(pc::kScanF1 + 5 + code - 17);
  return 0;
}

uint8_t LetterKeyScan(char final) {
  switch (final) {
    case 'A':
      return pc::kScanUp;
    case 'B':
      return pc::kScanDown;
    case 'C':
      return pc::kScanRight;
    case 'D':
      return pc::kScanLeft;
    case 'H':
      return pc::kScanHome;
    case 'F':
      return pc::kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(pc::kScanF1 + final - 'P');
    default:
      return 0;
  }
}

// The key a character code of the kitty protocol stands for, with its modifiers. Ctrl-C,
// Ctrl-\ and Ctrl-Z come back as the break, quit and suspend they are in a raw terminal
// (`control` set to that kind); keys the PC has no use for (modifiers alone, media keys) as
// false.
bool KittyKey(int code, int mods, pc::KeyStroke& key, Input::Kind& control) {
  control = Input::Kind::kPress;
  if ((mods & kModCtrl) && (code == 'c' || code == '\\' || code == 'z')) {
    control = code == 'c'   ? Input::Kind::kBreak
              : code == 'z' ? Input::Kind::kSuspend
                            : Input::Kind::kQuit;
    return true;
  }
  switch (code) {
    case 27:
      key = {pc::kScanEsc, 27};
      return true;
    case 13:
    case kKittyKeypadEnter:
      key = {pc::kScanEnter, 13};
      return true;
    case 9:
      key = mods & kModShift ? pc::KeyStroke{pc::kScanTab, 0} : pc::KeyStroke{pc::kScanTab, 9};
      return true;
    case 127:
      key = {pc::kScanBackspace, 8};
      return true;
    default:
      break;
  }
  if (code >= kKittyKeypad0 && code < kKittyKeypad0 + 10) code = '0' + code - kKittyKeypad0;
  if (code >= kKittyKeypadLeft && code < kKittyKeypadLeft + 8) {
    static constexpr uint8_t kPad[8] = {pc::kScanLeft, pc::kScanRight, pc::kScanUp,   pc::kScanDown,
                                        pc::kScanPgUp, pc::kScanPgDn,  pc::kScanHome, pc::kScanEnd};
    key = {kPad[code - kKittyKeypadLeft], 0};
    return true;
  }
  if (code >= kKittyFirstPrivate) return false;
  if (code >= 'a' && code <= 'z') {
    if (mods & kModCtrl) {
      key = pc::KeyForChar(static_cast<uint8_t>(code & 0x1F));
    } else if (mods & kModAlt) {
      key = {pc::KeyForChar(static_cast<uint8_t>(code)).scan, 0};
    } else {
      key = pc::KeyForChar(static_cast<uint8_t>(mods & kModShift ? code - 32 : code));
    }
    return true;
  }
  if (code >= 0x20 && code < 0x7F) {
    key = pc::KeyForChar(static_cast<uint8_t>(code));
    if (mods & kModAlt) key.ch = 0;
    return true;
  }
  const int cp437 = pc::UnicodeToCp437(static_cast<char32_t>(code));
  if (cp437 <= 0) return false;
  key = {0, static_cast<uint8_t>(cp437)};
  return true;
}

uint32_t ParseColourComponent(std::string_view hex) {
  if (hex.empty() || hex.size() > 4) return 0;
  uint32_t v = 0;
  for (char c : hex) {
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<uint32_t>(c - 'A' + 10);
    else
      return 0;
  }
  const uint32_t max = (1u << (4 * hex.size())) - 1;
  return (v * 255 + max / 2) / max;
}

// "4;N;rgb:RRRR/GGGG/BBBB", the answer to a palette query.
void DecodeOsc(std::string_view body, std::vector<Input>& out) {
  if (body.substr(0, 2) != "4;") return;
  body.remove_prefix(2);
  const size_t semi = body.find(';');
  if (semi == std::string_view::npos) return;
  int index = -1;
  std::from_chars(body.data(), body.data() + semi, index);
  std::string_view colour = body.substr(semi + 1);
  if (index < 0 || index > 255 || colour.substr(0, 4) != "rgb:") return;
  colour.remove_prefix(4);
  const size_t s1 = colour.find('/');
  const size_t s2 = s1 == std::string_view::npos ? s1 : colour.find('/', s1 + 1);
  if (s2 == std::string_view::npos) return;
  Input in;
  in.kind = Input::Kind::kPaletteColour;
  in.index = index;
  in.value = ParseColourComponent(colour.substr(0, s1)) << 16 |
             ParseColourComponent(colour.substr(s1 + 1, s2 - s1 - 1)) << 8 |
             ParseColourComponent(colour.substr(s2 + 1));
  out.push_back(in);
}

void DecodeCsi(std::string_view body, char final, std::vector<Input>& out) {
  char marker = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
    marker = body[0];
    body.remove_prefix(1);
  }
  std::string_view intermediates;
  size_t paramEnd = body.size();
  while (paramEnd > 0 && body[paramEnd - 1] >= 0x20 && body[paramEnd - 1] <= 0x2F) --paramEnd;
  intermediates = body.substr(paramEnd);
  const Params p = ParseParams(body.substr(0, paramEnd));
  if (marker == '?') {
    Input in;
    if (final == 'u') {
      in.kind = Input::Kind::kKittyFlags;
      in.value = static_cast<uint32_t>(p.Get(0, 0, 0));
    } else if (final == 'c') {
      in.kind = Input::Kind::kDeviceAttributes;
    } else if (final == 'y' && intermediates == "$") {
      in.kind = Input::Kind::kModeReport;
      in.index = p.Get(0, 0, 0);
      in.value = static_cast<uint32_t>(p.Get(1, 0, 0));
    } else {
      return;
    }
    out.push_back(in);
    return;
  }
  if (marker != 0 || !intermediates.empty()) return;
  const int mods = std::max(p.Get(1, 0, 1) - 1, 0);
  const int event = p.Get(1, 1, 1);
  if (final == 'u' || (final == '~' && p.Get(0, 0, 0) == 27 && p.count >= 3)) {
    // CSI code ; mods u (kitty) and CSI 27 ; mods ; code ~ (xterm's modified keys).
    const int code = final == 'u' ? p.Get(0, 0, 0) : p.Get(2, 0, 0);
    pc::KeyStroke key;
    Input::Kind control = Input::Kind::kPress;
    if (!KittyKey(code, mods, key, control)) return;
    if (control != Input::Kind::kPress) {
      // Only the press counts: a held Ctrl-C is one break, not a break and a second Ctrl-C.
      if (event == 1) out.push_back(Input{control});
      return;
    }
    out.push_back(KeyInput(key, event, true));
    return;
  }
  if (final == 'n') {
    if (p.Get(0, 0, -1) == 0) out.push_back(Input{Input::Kind::kStatusReport});
    return;
  }
  uint8_t scan = 0;
  if (final == '~') {
    scan = TildeKeyScan(p.Get(0, 0, 0));
  } else if (final == 'R' && p.Get(0, 0, 1) != 1) {
    return;  // a cursor position report, not F3
  } else if (final == 'Z') {
    scan = pc::kScanTab;
  } else {
    scan = LetterKeyScan(final);
  }
  if (scan != 0) out.push_back(KeyInput({scan, 0}, event, true));
}

}  // namespace

size_t KeyDecoder::DecodeOne(std::string_view s, std::vector<Input>& out) {
  const escapes::Token t = escapes::Next(s, kKeyReading);
  switch (t.kind) {
    case escapes::Kind::kPartial:
      return 0;
    case escapes::Kind::kCsi:
      DecodeCsi(t.Inside(), t.final, out);
      return t.length;
    case escapes::Kind::kString:
      if (t.introducer == ']') {
        DecodeOsc(t.body, out);
      } else if (t.body.size() >= 3 && t.body[1] == '+' && t.body[2] == 'r') {
        Input in;
        in.kind = Input::Kind::kCapability;
        in.value = t.body[0] == '1' ? 1 : 0;
        out.push_back(in);
      }
      return t.length;
    case escapes::Kind::kAborted:
      // A lone Esc before a control, another Esc or a byte past ASCII is the Esc key; what
      // came of a sequence broken off is dropped.
      if (t.length == 1) out.push_back(KeyInput({pc::kScanEsc, 27}, 1, false));
      return t.length;
    case escapes::Kind::kEscape: {
      if (t.final == 'O') {
        // SS3 and the one character it shifts: the keypad's keys and F1-F4.
        if (s.size() < 3) return 0;
        const uint8_t scan = s[2] == 'M' ? pc::kScanEnter : LetterKeyScan(s[2]);
        if (scan != 0) {
          out.push_back(
              KeyInput({scan, static_cast<uint8_t>(scan == pc::kScanEnter ? 13 : 0)}, 1, true));
        }
        return 3;
      }
      // Alt and a key: the PC gives the key's scan code without a character.
      out.push_back(KeyInput({pc::KeyForChar(static_cast<uint8_t>(t.final)).scan, 0}, 1, false));
      return t.length;
    }
    case escapes::Kind::kText:
    case escapes::Kind::kControl:
      break;
  }
  const uint8_t b = static_cast<uint8_t>(s[0]);
  if (b == kCtrlC || b == kCtrlBackslash || b == kCtrlZ) {
    out.push_back(Input{b == kCtrlC   ? Input::Kind::kBreak
                        : b == kCtrlZ ? Input::Kind::kSuspend
                                      : Input::Kind::kQuit});
    return 1;
  }
  if (b == kDel) {
    out.push_back(KeyInput({pc::kScanBackspace, 8}, 1, false));
    return 1;
  }
  if (b < 0x80) {
    const pc::KeyStroke key = pc::KeyForChar(b);
    if (key.scan != 0 || key.ch != 0) out.push_back(KeyInput(key, 1, false));
    return 1;
  }
  // UTF-8 text: the character, where code page 437 has it.
  const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (len == 1) return 1;
  char32_t cp = b & (0x3F >> (len - 1));
  for (size_t i = 1; i < len; ++i) {
    // A byte that cannot continue the character ends it at once, even before the rest came:
    // an Esc after a broken character is not held back with it.
    if (i == s.size()) return 0;
    const uint8_t x = static_cast<uint8_t>(s[i]);
    if ((x & 0xC0) != 0x80) return i;
    cp = cp << 6 | (x & 0x3F);
  }
  const int ch = pc::UnicodeToCp437(cp);
  if (ch > 0) out.push_back(KeyInput({0, static_cast<uint8_t>(ch)}, 1, false));
  return len;
}

void KeyDecoder::Feed(std::string_view bytes, pc::Ticks now, std::vector<Input>& out) {
  const size_t before = pending_.size();
  pending_.append(bytes);
  size_t taken = 0;
  while (taken < pending_.size()) {
    const size_t n = DecodeOne(std::string_view(pending_).substr(taken), out);
    if (n == 0) break;
    taken += n;
  }
  pending_.erase(0, taken);
  if (pending_.size() > kMaxPending) pending_.clear();
  if (!pending_.empty() && (before == 0 || taken > 0)) since_ = now;
}

void KeyDecoder::Flush(pc::Ticks now, std::vector<Input>& out) {
  if (pending_.empty() || now < since_ + kEscTimeout) return;
  while (!pending_.empty()) {
    size_t n = DecodeOne(pending_, out);
    if (n == 0) {
      if (static_cast<uint8_t>(pending_[0]) == kEsc) {
        // A lone Esc, or Esc and the start of something that never finished: the Esc key,
        // then whatever followed it on its own.
        out.push_back(KeyInput({pc::kScanEsc, 27}, 1, false));
      }
      n = 1;
    }
    pending_.erase(0, n);
  }
}

void KeyHold::Down(pc::KeyStroke key, pc::Ticks now, uint64_t turn, std::vector<KeyChange>& out) {
  out.push_back({true, key});
  downTurn_ = turn;
  held_ = key;
  repeating_ = false;
  // Held through the next retrace, the one under way counting as next, and half a frame
  // beyond it.
  read_ = pc::InRetrace(now) ? pc::FrameStart(pc::FrameAt(now)) : pc::NextRetraceStart(now);
  deadline_ = read_ + pc::kTicksPerFrame / 2;
  pastDue_ = pc::kForever;
}

void KeyHold::Press(pc::KeyStroke key, pc::Ticks now, uint64_t turn, std::vector<KeyChange>& out) {
  const pc::Ticks gap = key.scan == lastScan_ ? now - lastTime_ : pc::kForever;
  const bool afterFirstDelay = gapBefore_ >= kFirstRepeatMin && gapBefore_ <= kFirstRepeatMax;
  const bool repeat = gap <= kRepeatGap && (lastWasRepeat_ || afterFirstDelay);
  gapBefore_ = gap;
  lastScan_ = key.scan;
  lastTime_ = now;
  lastWasRepeat_ = repeat;
  if (repeat) {
    // The terminal repeats a held key: it stays down until a little after the next repeat is
    // due, and each repeat types the key again, as the keyboard's own repeat would.
    waiting_.clear();
    if (held_.scan != key.scan && held_.scan != 0) out.push_back({false, held_});
    out.push_back({true, key});
    held_ = key;
    repeating_ = true;
    deadline_ = now + std::clamp<pc::Ticks>(2 * gap, pc::Ms(30), kRepeatGap);
    return;
  }
  if (held_.scan != 0 && repeating_) {
    // Another key while one was held: the held one is let go at once.
    out.push_back({false, held_});
    held_ = {};
  }
  if (held_.scan == 0 && waiting_.empty()) {
    Down(key, now, turn, out);
  } else if (waiting_.size() < kMaxWaiting) {
    waiting_.push_back(key);
  }
}

void KeyHold::Advance(pc::Ticks now, const ProgramTurn& program, std::vector<KeyChange>& out) {
  if (program.readPort) lastPortRead_ = now;
  const bool portReader =
      !program.keyRead && lastPortRead_ != pc::kForever && now - lastPortRead_ <= kPortReaderGap;
  for (;;) {
    if (held_.scan == 0) return;
    bool up;
    if (repeating_) {
      up = now >= deadline_;
    } else if (program.readPort && program.turn > downTurn_) {
      up = true;  // the port showed it: that was its one look
    } else if (now < deadline_) {
      up = false;
    } else {
      if (pastDue_ == pc::kForever) pastDue_ = now;
      up = (!portReader && program.ran >= read_) || now >= pastDue_ + kTapGrace;
    }
    if (!up) return;
    out.push_back({false, held_});
    held_ = {};
    if (!waiting_.empty()) {
      const pc::KeyStroke next = waiting_.front();
      waiting_.pop_front();
      Down(next, now, program.turn, out);
    }
  }
}

void KeyHold::ReleaseAll(std::vector<KeyChange>& out) {
  if (held_.scan != 0) out.push_back({false, held_});
  held_ = {};
  waiting_.clear();
  deadline_ = pc::kForever;
}

}  // namespace terminal
