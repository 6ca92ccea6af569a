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
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  uint32_t v = 0;
  int bits = 0;
  for (const char c : text) {
    const char* at = std::strchr(kDigits, c);
    if (c == '\0' || at == nullptr) return std::nullopt;
    v = (v << 6) | static_cast<uint32_t>(at - kDigits);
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
  for (const LoggedKey& k : core.Keys()) {
    // A key without a line in the key log is left out as the log leaves it out; its frames
    // go with the next event's.
    frames += Kept(k.frames, k.keyWait);
    ms += k.ms;
    if (KeyLine(k.event).empty()) continue;
    int token = kBreak;
    if (k.event.kind != KeyEvent::Kind::kBreak) {
      const int index = KeyIndex(pc::KeyName(k.event.key));
      if (index < 0) continue;
      token = 2 * index + (k.event.kind == KeyEvent::Kind::kRelease ? 1 : 0);
    }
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
  frames += Kept((now - last) / pc::kTicksPerFrame, KeyWaitFrames(machine, last, now));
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
      return "the link names more than a day of reading, longer than the reader plays back";
  }
  return "";
}

FollowedLink FollowLink(std::string_view link, const IssueStamp& issue) {
  const FollowedLink garbled{LinkRefusal::kGarbled, {}};
  const std::optional<std::vector<uint8_t>> bytes = FromBase64Url(link);
  // The version, the shortest issue size, its checksum, the frames to the end and the check.
  if (!bytes || bytes->size() < 1 + 1 + 4 + 1 + 4) return garbled;
  const std::span<const uint8_t> body(bytes->data(), bytes->size() - 4);
  Reader check{std::span<const uint8_t>(*bytes).subspan(body.size())};
  if (check.Word() != Crc32(body)) return garbled;
  Reader r{body};
  const uint8_t version = *r.Byte();
  if (version == 0) return garbled;
  if (version > kVersion) return {LinkRefusal::kNewerReader, {}};
  const std::optional<uint64_t> size = r.Number();
  const std::optional<uint32_t> checksum = r.Word();
  if (!size || !checksum) return garbled;
  if (IssueStamp{*size, *checksum} != issue) return {LinkRefusal::kOtherIssue, {}};

  std::string script = "# movra key log: a link to a screen\n";
  std::vector<int> down;  // the keys pressed and not yet let go, in the order they went down
  pc::Ticks named = 0;    // the display time named so far
  // Takes `n` of `unit` ticks into the time named; false past the most a link may name.
  const auto lasting = [&](uint64_t n, pc::Ticks unit) {
    if (n > static_cast<uint64_t>(kMaxTicks / unit)) return false;
    named += static_cast<pc::Ticks>(n) * unit;
    return named <= kMaxTicks;
  };
  for (;;) {
    const std::optional<uint64_t> frames = r.Number();
    if (!frames) return garbled;
    if (!lasting(*frames, pc::kTicksPerFrame)) return {LinkRefusal::kTooLong, {}};
    if (*frames > 0) script += "frames " + std::to_string(*frames) + "\n";
    if (r.AtEnd()) break;
    const uint8_t token = *r.Byte();
    if (token == kMsAdvance) {
      const std::optional<uint64_t> ms = r.Number();
      if (!ms) return garbled;
      if (!lasting(*ms, pc::kTicksPerMs)) return {LinkRefusal::kTooLong, {}};
      script += "ms " + std::to_string(*ms) + "\n";
      continue;
    }
    if (token == kBreak) {
      script += "break\n";
    } else if (token < kBreak) {
      const int key = token / 2;
      std::erase(down, key);
      if (token % 2 == 0) down.push_back(key);
      script += (token % 2 == 0 ? "press " : "release ") + KeyNameAt(key) + "\n";
    } else {
      return garbled;
    }
  }
  // Nobody holds the keys that were down when the link was taken: they go up where it ends,
  // once the screen it names is there, or a held arrow would scroll on for ever.
  for (const int key : down) script += "release " + KeyNameAt(key) + "\n";
  return {LinkRefusal::kNone, std::move(script)};
}

}  // namespace realtime
