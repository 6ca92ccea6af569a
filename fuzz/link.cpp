// Fuzz target: following a link to a screen, as it comes in an address. Any text is followed
// or refused with a reason; a link followed gives a key script of key lines alone, and the
// events FastForward plays are that script's, within a day. The first byte chooses what the rest
// is: the link's text as it came, or a link's bytes whose check the target makes right, so that the
// fuzzer reaches past it.
#include "hosts/realtime/link.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "hosts/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The issue the seeds' links were made for (fuzz/seeds/link/).
  constexpr realtime::IssueStamp kIssue{223968, 0x5eed1234};
  const std::string link = (data[0] & 1) != 0
                               ? realtime::LinkText(std::vector<uint8_t>(data + 1, data + size))
                               : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  const realtime::FollowedLink followed = realtime::FollowLink(link, kIssue);
  if (followed.refusal != realtime::LinkRefusal::kNone) {
    fuzz::Require(followed.keyLog.empty(), "a refused link names no keys");
    fuzz::Require(!realtime::RefusalText(followed.refusal).empty(), "a refusal says why");
    return 0;
  }
  std::string error;
  const auto actions = headless::ParseScript(followed.keyLog, error);
  fuzz::Require(actions.has_value(), "a followed link is a key script");
  for (const headless::Action& a : *actions) {
    fuzz::Require(
        a.type == headless::Action::Type::kAdvance || a.type == headless::Action::Type::kPress ||
            a.type == headless::Action::Type::kRelease || a.type == headless::Action::Type::kBreak,
        "a followed link holds key lines alone");
  }
  // What FastForward plays is that script's events, to its end, within what a link may name.
  pc::Ticks end = 0;
  const auto keys = realtime::KeysOfScript(followed.keyLog, error, end);
  fuzz::Require(keys.has_value(), "the script is a key log");
  fuzz::Require(end == followed.end, "the link ends where its script does");
  fuzz::Require(end <= pc::Ms(realtime::kMaxLinkMs), "a link names at most a day");
  fuzz::Require(keys->size() == followed.keys.size(), "the link's events are its script's");
  for (size_t i = 0; i < keys->size(); ++i) {
    const realtime::LoggedKey& a = (*keys)[i];
    const realtime::LoggedKey& b = followed.keys[i];
    fuzz::Require(a.event.kind == b.event.kind && a.event.key.scan == b.event.key.scan &&
                      a.event.key.ch == b.event.key.ch && a.at == b.at && a.frames == b.frames &&
                      a.ms == b.ms,
                  "each event as its script's line says");
  }
  const realtime::FollowedLink bare = realtime::FollowLink(link, kIssue, false);
  fuzz::Require(
      bare.keyLog.empty() && bare.keys.size() == followed.keys.size() && bare.end == followed.end,
      "the events are the same without the script");
  return 0;
}
