// Links to a screen: the compact key log, its bytes and their base64url form, and the way back
// to a key script.
#include "hosts/realtime/link.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/pc/hardware.h"
#include "console/pc/keys.h"
#include "render/render.h"

namespace realtime {

namespace {

constexpr uint8_t kVersion = 1;

// Frames go in whole periods of the display's blinking: characters blink 16 frames on and 16
// off, the cursor 8 and 8.
constexpr int64_t kPhaseFrames = 2 * pc::kBlinkPhaseFrames;
static_assert(kPhaseFrames % (2 * render::kCursorBlinkFrames) == 0,
              "a dropped stretch keeps the cursor's phase too");

// The keys a link names, in a fixed order that later readers keep: the script names of the
// keys without a character of their own, then the printable characters from '!' to '~'.
constexpr std::array<std::string_view, 26> kNamedKeys = {
    "Up",    "Down", "Left",  "Right", "PgUp",      "PgDn", "Home", "End", "Insert",
    "Enter", "Esc",  "Space", "Tab",   "Backspace", "F1",   "F2",   "F3",  "F4",
    "F5",    "F6",   "F7",    "F8",    "F9",        "F10",  "F11",  "F12"};
constexpr int kFirstChar = '!';
constexpr int kLastChar = '~';
constexpr int kKeyCount = static_cast<int>(kNamedKeys.size()) + kLastChar - kFirstChar + 1;
constexpr uint8_t kBreak = 2 * kKeyCount;
constexpr uint8_t kMsAdvance = kBreak + 1;
static_assert(kMsAdvance < 256);

constexpr pc::Ticks kMaxTicks = kMaxPlayedTicks;

int KeyIndex(std::string_view name) {
  for (size_t i = 0; i < kNamedKeys.size(); ++i) {
    if (kNamedKeys[i] == name) return static_cast<int>(i);
  }
  if (name.size() == 1 && name[0] >= kFirstChar && name[0] <= kLastChar) {
    return static_cast<int>(kNamedKeys.size()) + name[0] - kFirstChar;
  }
  return -1;
}

std::string KeyNameAt(int index) {
  if (index < static_cast<int>(kNamedKeys.size())) return std::string(kNamedKeys[index]);
  return std::string(1, static_cast<char>(kFirstChar + index - kNamedKeys.size()));
}

// The key stroke of key `index` of the table, as a key script's line names it.
pc::KeyStroke KeyStrokeAt(int index) {
  static const std::array<pc::KeyStroke, kKeyCount> kStrokes = [] {
    std::array<pc::KeyStroke, kKeyCount> strokes{};
    for (int i = 0; i < kKeyCount; ++i) strokes[i] = *pc::KeyByName(KeyNameAt(i));
    return strokes;
  }();
  return kStrokes[index];
}

// The frames a link keeps of `frames`, of which the program spent `keyWait` in a key read.
int64_t Kept(int64_t frames, int64_t keyWait) {
  const int64_t droppable = std::min(keyWait - 1, frames);
  return droppable < kPhaseFrames ? frames : frames - droppable / kPhaseFrames * kPhaseFrames;
}

void PutNumber(std::vector<uint8_t>& out, uint64_t n) {
  do {
    const uint8_t low = n & 0x7F;
    n >>= 7;
    out.push_back(n != 0 ? (low | 0x80) : low);
  } while (n != 0);
}

void PutWord(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

// Reads the bytes of a link from its front.
struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool AtEnd() const { return at == bytes.size(); }
  std::optional<uint8_t> Byte() {
    if (AtEnd()) return std::nullopt;
    return bytes[at++];
  }
  std::optional<uint64_t> Number() {
    uint64_t n = 0;
    for (int shift = 0; shift < 63; shift += 7) {
      const std::optional<uint8_t> b = Byte();
      if (!b) return std::nullopt;
      n |= static_cast<uint64_t>(*b & 0x7F) << shift;
      if ((*b & 0x80) == 0) return n;
    }
    return std::nullopt;
  }
  std::optional<uint32_t> Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
      const std::optional<uint8_t> b = Byte();
      if (!b) return std::nullopt;
      w |= static_cast<uint32_t>(*b) << (8 * i);
    }
    return w;
  }
};

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Base64Url(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    for (size_t d = 0; d <= n; ++d) out += kDigits[(v >> (18 - 6 * d)) & 63];
  }
  return out;
}

std::optional<std::vector<uint8_t>> FromBase64Url(std::string_view text) {
  // Each character's digit, or -1 for one that is none.
  static const std::array<int8_t, 256> kValue = [] {
    std::array<int8_t, 256> v{};
    v.fill(-1);
    for (int d = 0; d < 64; ++d) v[static_cast<uint8_t>(kDigits[d])] = static_cast<int8_t>(d);
    return v;
  }();
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  uint32_t v = 0;
  int bits = 0;
  for (const char c : text) {
    const int8_t digit = kValue[static_cast<uint8_t>(c)];
    if (digit < 0) return std::nullopt;
    v = (v << 6) | static_cast<uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(v >> bits));
      v &= (1u << bits) - 1;
    }
  }
  // The bits left over are those the last digit had beyond the bytes: zero in a link made here.
  if (v != 0) return std::nullopt;
  return out;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (const uint8_t b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

IssueStamp StampOf(std::span<const uint8_t> bytes) {
  return IssueStamp{bytes.size(), Crc32(bytes)};
}

// With C's streams: the page is built from this too, and the C++ ones would take its
// WebAssembly to twice its size.
std::optional<IssueStamp> StampOfFile(const std::filesystem::path& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  IssueStamp stamp;
  std::vector<uint8_t> block(1 << 16);
  for (size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
    stamp.checksum = Crc32({block.data(), got}, stamp.checksum);
    stamp.size += got;
  }
  const bool failed = std::ferror(file) != 0;
  const int why = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(why);
    return std::nullopt;
  }
  return stamp;
}

int64_t KeyWaitFrames(const pc::Machine& machine, pc::Ticks since, pc::Ticks now) {
  // A key held down repeats, which would end the wait: only a wait with no key down is
  // the same at every frame.
  if (!machine.Blocked() || machine.Waiting() != pc::WaitKind::kKey ||
      machine.KeyboardModel().NextRepeat() != pc::kForever) {
    return 0;
  }
  const pc::Ticks from = std::max(since, machine.BlockedSince());
  return now > from ? (now - from) / pc::kTicksPerFrame : 0;
}

std::string ScreenLink(Core& core, const pc::Machine& machine, const IssueStamp& issue) {
  std::vector<uint8_t> bytes;
  bytes.push_back(kVersion);
  PutNumber(bytes, issue.size);
  PutWord(bytes, issue.checksum);
  int64_t frames = 0;
  int64_t ms = 0;
  pc::Ticks named = 0;  // the display time named, as FollowLink counts it
  size_t events = 0;
  for (const LoggedKey& k : core.Keys()) {
    // A key without a line in the key log is left out as the log leaves it out; its frames
    // go with the next event's.
    const int64_t kept = Kept(k.frames, k.keyWait);
    frames += kept;
    ms += k.ms;
    named += kept * pc::kTicksPerFrame + k.ms * pc::kTicksPerMs;
    if (named > kMaxTicks) return "";
    if (KeyLine(k.event).empty()) continue;
    int token = kBreak;
    if (k.event.kind != KeyEvent::Kind::kBreak) {
      const int index = KeyIndex(pc::KeyName(k.event.key));
      if (index < 0) continue;
      token = 2 * index + (k.event.kind == KeyEvent::Kind::kRelease ? 1 : 0);
    }
    // An advance of milliseconds is one more line to play.
    events += ms > 0 ? 2 : 1;
    if (events > kMaxLinkEvents) return "";
    if (ms > 0) {
      PutNumber(bytes, static_cast<uint64_t>(frames));
      bytes.push_back(kMsAdvance);
      PutNumber(bytes, static_cast<uint64_t>(ms));
      frames = 0;
      ms = 0;
    }
    PutNumber(bytes, static_cast<uint64_t>(frames));
    bytes.push_back(static_cast<uint8_t>(token));
    frames = 0;
  }
  // To the last frame presented.
  const pc::Ticks last = core.Keys().empty() ? 0 : core.Keys().back().at;
  const pc::Ticks now = std::max(core.Now(), last);
  const int64_t tail = Kept((now - last) / pc::kTicksPerFrame, KeyWaitFrames(machine, last, now));
  frames += tail;
  if (named + tail * pc::kTicksPerFrame > kMaxTicks) return "";
  PutNumber(bytes, static_cast<uint64_t>(frames));
  return LinkText(std::move(bytes));
}

std::string LinkText(std::vector<uint8_t> bytes) {
  PutWord(bytes, Crc32(bytes));
  return Base64Url(bytes);
}

std::string_view RefusalText(LinkRefusal refusal) {
  switch (refusal) {
    case LinkRefusal::kNone:
      return "";
    case LinkRefusal::kGarbled:
      return "the link is garbled (cut short or changed on the way)";
    case LinkRefusal::kOtherIssue:
      return "the link was made for another issue";
    case LinkRefusal::kNewerReader:
      return "the link was made by a newer version of the reader";
    case LinkRefusal::kTooLong:
      return "the link names more reading than the reader plays back (a day, or 50,000 keys)";
  }
  return "";
}

FollowedLink FollowLink(std::string_view link, const IssueStamp& issue, bool script) {
  const FollowedLink garbled{LinkRefusal::kGarbled, {}, 0, {}};
  const FollowedLink tooLong{LinkRefusal::kTooLong, {}, 0, {}};
  // Bounded before anything is made of it: no link this reader writes is longer.
  if (link.size() > kMaxLinkChars) return tooLong;
  const std::optional<std::vector<uint8_t>> bytes = FromBase64Url(link);
  // The version, the shortest issue size, its checksum, the frames to the end and the check.
  if (!bytes || bytes->size() < 1 + 1 + 4 + 1 + 4) return garbled;
  const std::span<const uint8_t> body(bytes->data(), bytes->size() - 4);
  Reader check{std::span<const uint8_t>(*bytes).subspan(body.size())};
  if (check.Word() != Crc32(body)) return garbled;
  Reader r{body};
  const uint8_t version = *r.Byte();
  if (version == 0) return garbled;
  if (version > kVersion) return {LinkRefusal::kNewerReader, {}, 0, {}};
  const std::optional<uint64_t> size = r.Number();
  const std::optional<uint32_t> checksum = r.Word();
  if (!size || !checksum) return garbled;
  if (IssueStamp{*size, *checksum} != issue) return {LinkRefusal::kOtherIssue, {}, 0, {}};

  FollowedLink out;
  // An event takes two bytes at the least.
  out.keys.reserve(std::min(body.size() / 2, kMaxLinkEvents + kKeyCount));
  if (script) out.keyLog = "# movra key log: a link to a screen\n";
  std::vector<int> down;  // the keys pressed and not yet let go, in the order they went down
  pc::Ticks at = 0;       // the display time named so far
  int64_t frames = 0;     // and since the last event
  int64_t ms = 0;
  size_t events = 0;
  // Takes `n` of `unit` ticks into the time named; false past the most a link may name.
  const auto lasting = [&](uint64_t n, pc::Ticks unit) {
    if (n > static_cast<uint64_t>(kMaxTicks / unit)) return false;
    at += static_cast<pc::Ticks>(n) * unit;
    return at <= kMaxTicks;
  };
  const auto event = [&](KeyEvent::Kind kind, int key) {
    KeyEvent e{kind, {}};
    if (kind != KeyEvent::Kind::kBreak) e.key = KeyStrokeAt(key);
    out.keys.push_back(LoggedKey{e, at, frames, ms});
    frames = 0;
    ms = 0;
    if (!script) return;
    out.keyLog += kind == KeyEvent::Kind::kBreak   ? "break\n"
                  : kind == KeyEvent::Kind::kPress ? "press " + KeyNameAt(key) + "\n"
                                                   : "release " + KeyNameAt(key) + "\n";
  };
  for (;;) {
    const std::optional<uint64_t> n = r.Number();
    if (!n) return garbled;
    if (!lasting(*n, pc::kTicksPerFrame)) return tooLong;
    frames += static_cast<int64_t>(*n);
    if (script && *n > 0) out.keyLog += "frames " + std::to_string(*n) + "\n";
    if (r.AtEnd()) break;
    const uint8_t token = *r.Byte();
    if (++events > kMaxLinkEvents) return tooLong;
    if (token == kMsAdvance) {
      const std::optional<uint64_t> m = r.Number();
      if (!m) return garbled;
      if (!lasting(*m, pc::kTicksPerMs)) return tooLong;
      ms += static_cast<int64_t>(*m);
      if (script) out.keyLog += "ms " + std::to_string(*m) + "\n";
      continue;
    }
    if (token == kBreak) {
      event(KeyEvent::Kind::kBreak, 0);
    } else if (token < kBreak) {
      const int key = token / 2;
      std::erase(down, key);
      if (token % 2 == 0) down.push_back(key);
      event(token % 2 == 0 ? KeyEvent::Kind::kPress : KeyEvent::Kind::kRelease, key);
    } else {
      return garbled;
    }
  }
  // Nobody holds the keys that were down when the link was taken: they go up where it ends,
  // once the screen it names is there, or a held arrow would scroll on for ever.
  for (const int key : down) event(KeyEvent::Kind::kRelease, key);
  out.end = at;
  return out;
}

}  // namespace realtime
