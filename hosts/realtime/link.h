// A link to a screen: the run's key log, made compact and safe to put in an address's
// fragment, with the issue it was made for. Since the machine is deterministic, the keys and
// the frames between them name every state of a run, and FastForward reaches it again at the
// headless host's speed.
//
// The log is made compact by what the machine knows of its waits: while the program is
// blocked in a key read with no key down (a menu waiting for the reader), nothing but the
// clock moves, so those frames can go, in whole blink periods of the display so that the
// same cells blink and the same cursor shows. One frame of each such wait stays, so a key
// still goes in while its wait is on. The frames of every other wait (a page that reads the
// keyboard each frame, a fade, a delay) stay as they were.
//
// The link's bytes, in base64url without padding (the characters A-Z a-z 0-9 - _):
//   the form's version (1); the issue's size in bytes (a LEB128 number); the issue's CRC-32
//   (4 bytes, low byte first); the events, each the frames before it (LEB128) and one byte:
//   2i to press and 2i + 1 to release key i of the link's key table, kBreak for Ctrl-Break,
//   or kMsAdvance and a LEB128 number of milliseconds more before the next event (a log
//   played from a script that had them); then the frames after the last event (LEB128); last
//   the CRC-32 of every byte before it (4 bytes, low byte first).
//
// What a link may name is bounded, so that following one takes bounded memory and time
// whoever wrote it: at most a day of display time (kMaxLinkMs) and kMaxLinkEvents events, and
// so at most kMaxLinkChars characters. A run past either has no link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/machine.h"
#include "hosts/realtime/core.h"

namespace realtime {

// The most a link names: a day of display time, what one line of a key script can say (playing
// a link takes time of its own, about a second of the page's for an hour of reading on a page),
// and 100,000 key events (50,000 taps, one every two seconds of a day's reading). A key log
// of that many events takes a few megabytes to play, whatever their frames, and the page reads
// it in a few tens of milliseconds.
constexpr int64_t kMaxLinkMs = 24 * 60 * 60 * 1000;
constexpr size_t kMaxLinkEvents = 100'000;
// The longest link a run's log makes: the header, each event its frames, an advance of
// milliseconds and a key (at most 14 bytes within a day), the frames to the end and the check,
// in base64url.
constexpr size_t kMaxLinkChars = ((1 + 10 + 4) + kMaxLinkEvents * 14 + 4 + 4) * 4 / 3 + 4;
// The most display time a link may name, in all, and a key log a reader starts from: a day,
// what one line of a key script can say. Playing a log takes time of its own (about a second
// of the page's for an hour of reading on a page), and an address anyone can write must not
// hold a reader's tab for hours.
constexpr pc::Ticks kMaxPlayedTicks = pc::Ms(int64_t{24} * 60 * 60 * 1000);

// The issue a link was made for: its size and a checksum of its bytes.
struct IssueStamp {
  uint64_t size = 0;
  uint32_t checksum = 0;  // CRC-32 (the polynomial of zlib and PNG)
  bool operator==(const IssueStamp&) const = default;
};

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
IssueStamp StampOf(std::span<const uint8_t> bytes);
// The stamp of the file at `path`; nullopt with `error` saying why it could not be read.
std::optional<IssueStamp> StampOfFile(const std::filesystem::path& path, std::string& error);

// The whole frames from `since` to `now` that the program has spent in its present wait, when
// that is a key read with no key down (a menu waiting for the reader); 0 otherwise.
int64_t KeyWaitFrames(const pc::Machine& machine, pc::Ticks since, pc::Ticks now);

// The link to the screen that the run of `core` on `machine` shows now (the last frame
// presented), for the issue `issue`; "" when the run names more than a link may.
std::string ScreenLink(Core& core, const pc::Machine& machine, const IssueStamp& issue);

// A link's text from its bytes but the check: the CRC-32 of `bytes` appended, in base64url.
std::string LinkText(std::vector<uint8_t> bytes);

// Why a link cannot be followed.
enum class LinkRefusal : uint8_t {
  kNone,
  kGarbled,      // not a link of this form, cut short, or changed on the way
  kOtherIssue,   // made for an issue of another size or checksum
  kNewerReader,  // a later form of link than this reader knows
  kTooLong,      // more than a day of display time or kMaxLinkEvents events, or longer than
                 // kMaxLinkChars: more than the reader plays back
};
// The reason in words for a reader: "this link is garbled" ...
std::string_view RefusalText(LinkRefusal refusal);

struct FollowedLink {
  LinkRefusal refusal = LinkRefusal::kNone;
  // The key log the link names, to be played to its end (Core::FastForward with `keys` and
  // `end`), and the keys still down there let go at its end; none when refused.
  std::vector<LoggedKey> keys;
  pc::Ticks end = 0;
  // The same log in the key-script form, when it was asked for.
  std::string keyLog;
};
// Reads `link` (the fragment without its '#') for the issue `issue`, and writes its log as a
// key script too when `script` says so.
FollowedLink FollowLink(std::string_view link, const IssueStamp& issue, bool script = true);

}  // namespace realtime
