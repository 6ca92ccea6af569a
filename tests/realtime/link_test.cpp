// Links to a screen over real walks through the sample issue: each walk is a reader's key log
// (keys, and the frames a reader spends looking at each screen), played into the real-time core
// as a page would play it; the link taken where the walk ends, replayed headless, reaches the
// state that the whole log reaches, but for the frames the menus spent waiting for a key; and a
// link that cannot be read says why.
#include "hosts/realtime/link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/pc/hardware.h"
#include "console/pc/keys.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"
#include "tests/realtime/fake_platform.h"

namespace {

namespace fs = std::filesystem;
using realtime_testing::FakePlatform;

const fs::path kSampleIssue = fs::path(MOVRA_BINARY_DIR) / "issue" / "ARTICLES.DAT";

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One thing a reader does: looks at the screen for `pause` frames, then holds `key` down for
// `hold` frames (for ever, to the walk's end, when `hold` is negative).
struct Step {
  int64_t pause;
  const char* key;
  int64_t hold = 1;
};

// The key log of a walk: its steps, then `tail` frames on the screen it reached.
std::string Walk(const std::vector<Step>& steps, int64_t tail) {
  std::string log;
  for (const Step& s : steps) {
    log += "frames " + std::to_string(s.pause) + "\npress " + s.key + "\n";
    if (s.hold >= 0) log += "frames " + std::to_string(s.hold) + "\nrelease " + s.key + "\n";
  }
  return log + "frames " + std::to_string(tail) + "\n";
}

// The frames a key script lets pass.
int64_t FramesOf(const std::string& script) {
  std::string error;
  int64_t frames = 0;
  const auto actions = headless::ParseScript(script, error);
  for (const headless::Action& a : *actions) {
    if (a.type == headless::Action::Type::kAdvance) frames += a.ticks / pc::kTicksPerFrame;
  }
  return frames;
}

// A snapshot with the frame counts reduced to their place in the display's blink period and
// the milliseconds left out: what the same pixels need, whatever time passed to reach them.
std::string InBlinkPeriod(std::string json) {
  for (const std::string key : {"\"frame\":", "\"displayFrame\":", "\"ms\":"}) {
    const size_t at = json.find(key);
    if (at == std::string::npos) continue;
    const size_t from = at + key.size();
    const size_t to = json.find_first_not_of("0123456789", from);
    const int64_t n = std::stoll(json.substr(from, to - from));
    json.replace(from, to - from,
                 key == "\"ms\":" ? "-" : std::to_string(n % (2 * pc::kBlinkPhaseFrames)));
  }
  return json;
}

// Where two snapshots differ: the first field that does, or "" when none.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t field = a.rfind(",\"", at);
  return "they differ from " +
         a.substr(field == std::string::npos ? 0 : field + 1, at - field + 8) + " on";
}

// What a snapshot says of the screen: its text, cells, palette and cursor.
std::string Screen(const std::string& json) {
  const size_t from = json.find("\"text\"");
  return json.substr(from, json.find("\"cursorVisible\"") - from);
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.dir = kSampleIssue.parent_path();
    stamp_ = realtime::StampOf(ReadAll(kSampleIssue));
    ASSERT_GT(stamp_.size, 0u) << "no sample issue at " << kSampleIssue;
  }

  // The state a headless replay of `script` reaches when the script runs out.
  std::string Headless(const std::string& script) {
    headless::ScriptedHost host;
    host.Load(script);
    pc::Machine machine(host, settings_);
    machine.Run(shell::ProgramEntry);
    return headless::SnapshotJson(machine, host.Now());
  }

  // `log` played to its end into the real-time core, as the page plays a link; the link to
  // the screen it stands on then, and the state there.
  std::string LinkAfter(const std::string& log, std::string* state = nullptr) {
    FakePlatform platform;
    realtime::Core core(platform);
    core.Begin();
    std::string error;
    EXPECT_TRUE(core.FastForward(log, error, true)) << error;
    std::string link;
    bool reached = false;
    platform.onPoll = [&](realtime::Core& c, pc::Machine& m) {
      if (c.FastForwarding()) return;
      reached = true;
      link = realtime::ScreenLink(c, m, stamp_);
      if (state) *state = headless::SnapshotJson(m, c.Now());
      throw pc::HostStop{0};
    };
    // A menu that waits for ever sleeps until an event: one far off wakes it for the look.
    platform.At(FakePlatform::kStart + 3'600'000'000'000, [](realtime::Core&) {});
    pc::Machine machine(core, settings_);
    machine.Run(shell::ProgramEntry);
    EXPECT_TRUE(reached) << "the played log reached its end\n" << log;
    return link;
  }

  std::string Followed(const std::string& link) {
    const realtime::FollowedLink followed = realtime::FollowLink(link, stamp_);
    EXPECT_EQ(followed.refusal, realtime::LinkRefusal::kNone)
        << realtime::RefusalText(followed.refusal) << "\n"
        << link;
    return followed.keyLog;
  }

  pc::MachineSettings settings_;
  realtime::IssueStamp stamp_;
};

// A reader's pauses: long on the menus, which the link drops; short between the taps of a page.
constexpr int64_t kIntro = 260;  // the fade out, the intro's fade in and a look at it
constexpr int64_t kMenu = 600;   // a transition, a fade in and a reader choosing

struct WalkCase {
  const char* name;
  std::string log;
  // The same screen as a key script reaches it by waiting for input: the walk goes where it
  // means to.
  std::string byInput;
};

const std::vector<WalkCase>& Walks() {
  static const std::vector<WalkCase> kWalks = {
      {"an article, three lines scrolled",
       Walk({{kIntro, "Enter"},
             {kMenu, "Down"},
             {kMenu, "Enter"},
             {kMenu, "Down"},
             {kMenu, "Enter"},
             {kMenu, "Down"},
             {6, "Down"},
             {6, "Down"}},
            90),
       "wait-input\ntap Enter\nwait-input\ntap Down\nwait-input\ntap Enter\nwait-input\n"
       "tap Down\nwait-input\ntap Enter\nwait-input\ntap Down\nframes 5\ntap Down\nframes 5\n"
       "tap Down\nframes 200\n"},
      {"the NEWS page, three lines scrolled",
       Walk({{kIntro, "Enter"}, {kMenu, "Enter"}, {kMenu, "Down"}, {8, "Down"}, {8, "Down"}}, 60),
       "wait-input\ntap Enter\nwait-input\ntap Enter\nwait-input\ntap Down\nframes 7\n"
       "tap Down\nframes 7\ntap Down\nframes 100\n"},
      {"a countdown after three Right presses",
       Walk({{kIntro, "Enter"},
             {kMenu, "Down"},
             {50, "Down"},
             {40, "Down"},
             {kMenu, "Enter"},
             {kMenu, "Enter"},
             {kMenu, "Right"},
             {45, "Right"},
             {300, "Right"}},
            70),
       "wait-input\ntap Enter\nwait-input\ntap Down\nwait-input\ntap Down\nwait-input\n"
       "tap Down\nwait-input\ntap Enter\nwait-input\ntap Enter\nwait-input\ntap Right\n"
       "wait-input\ntap Right\nwait-input\ntap Right\nwait-input\n"},
      {"mid-way through the end scroller",
       Walk({{kIntro, "Enter"}, {kMenu, "Esc"}, {kMenu, "PgDn"}, {20, "Down", 12}}, 45),
       "wait-input\ntap Enter\nwait-input\ntap Esc\nwait-input\ntap PgDn\nframes 10\n"
       "press Down\nframes 12\nrelease Down\nframes 200\n"},
      {"the NEWS page with Down still held",
       Walk({{kIntro, "Enter"}, {kMenu, "Enter"}, {kMenu, "Down", -1}}, 25),
       "wait-input\ntap Enter\nwait-input\ntap Enter\nwait-input\npress Down\nframes 25\n"},
      {"a menu after a played log's milliseconds",
       "frames 260\npress Enter\nms 30\nrelease Enter\nframes 400\nms 2999\npress Down\n"
       "frames 2\nrelease Down\nframes 700\n",
       "wait-input\ntap Enter\nwait-input\ntap Down\nwait-input\n"},
  };
  return kWalks;
}

TEST_F(Links, TheLinkReachesTheStateOfTheWholeLogWithFewerFrames) {
  for (const WalkCase& w : Walks()) {
    SCOPED_TRACE(w.name);
    const std::string whole = Headless(w.log);
    EXPECT_EQ(Difference(Screen(whole), Screen(Headless(w.byInput))), "")
        << "the walk reaches the screen it means to";
    std::string played;
    const std::string link = LinkAfter(w.log, &played);
    EXPECT_EQ(Difference(played, whole), "")
        << "the played log stands where its headless replay ends";
    const std::string script = Followed(link);
    EXPECT_EQ(Difference(InBlinkPeriod(Headless(script)), InBlinkPeriod(whole)), "") << link << "\n"
                                                                                     << script;
    // The menus' waits of a reader's pauses go, the rest stays.
    EXPECT_LT(FramesOf(script), FramesOf(w.log) - 400) << script;
    EXPECT_LT(link.size(), 100u) << link;
    // Followed again, the link names the screen the same way: a reload keeps the address
    // (but for a key that was down, which the link lets go where it ends).
    const std::string again = LinkAfter(script);
    EXPECT_EQ(Followed(again), script) << again;
    if (script.find("release Down\n", script.rfind("frames")) == std::string::npos) {
      EXPECT_EQ(again, link) << script;
    }
  }
}

// A link taken while a key is down (a page scrolling) names the screen with the key down,
// and lets the key go where it ends: nobody holds it in the run that follows the link.
TEST_F(Links, AKeyDownWhenTheLinkWasTakenGoesUpWhereItEnds) {
  const std::string log = Walk({{kIntro, "Enter"}, {kMenu, "Enter"}, {kMenu, "Down", -1}}, 25);
  const std::string script = Followed(LinkAfter(log));
  EXPECT_EQ(script.substr(script.rfind("frames")), "frames 25\nrelease Down\n");
  EXPECT_EQ(Difference(Screen(Headless(script + "frames 20\n")),
                       Screen(Headless(log + "release Down\nframes 20\n"))),
            "")
      << "the page stops where the link ends";
}

// Every key the scripts name goes into a link and comes out of it as the same key.
TEST_F(Links, EveryKeyTheScriptsNameGoesThroughALink) {
  std::vector<std::string> names(pc::KeyNames().begin(), pc::KeyNames().end());
  for (char c = '!'; c <= '~'; ++c) names.emplace_back(1, c);
  // On the intro, which takes only Enter and Esc: every other key does nothing there.
  std::string log = "frames 200\n";
  std::string keys;
  for (const std::string& name : names) {
    if (name == "Enter" || name == "Esc") continue;
    log += "press " + name + "\nframes 1\nrelease " + name + "\nframes 1\n";
    keys += "press " + name + "\nrelease " + name + "\n";
  }
  const std::string script = Followed(LinkAfter(log));
  std::string keyLines;
  std::string error;
  const auto actions = headless::ParseScript(script, error);
  for (const headless::Action& a : *actions) {
    if (a.type == headless::Action::Type::kPress) keyLines += "press ";
    if (a.type == headless::Action::Type::kRelease) keyLines += "release ";
    if (a.type == headless::Action::Type::kPress || a.type == headless::Action::Type::kRelease) {
      keyLines += std::string(pc::KeyName(a.key)) + "\n";
    }
  }
  EXPECT_EQ(keyLines, keys);
}

// A link by hand: version, the issue's size (LEB128) and checksum, then `events`.
std::string HandMade(uint8_t version, const realtime::IssueStamp& s, std::vector<uint8_t> events) {
  std::vector<uint8_t> bytes = {version};
  for (uint64_t n = s.size;; n >>= 7) {
    bytes.push_back(static_cast<uint8_t>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
    if (n < 0x80) break;
  }
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(s.checksum >> (8 * i)));
  bytes.insert(bytes.end(), events.begin(), events.end());
  return realtime::LinkText(bytes);
}

// The events of `taps` taps of Down and `presses` presses more, with no frames between them,
// and the frames to the end.
std::vector<uint8_t> Taps(size_t taps, size_t presses = 0) {
  std::vector<uint8_t> events;
  for (size_t i = 0; i < taps; ++i) events.insert(events.end(), {0, 2, 0, 3});
  for (size_t i = 0; i < presses; ++i) events.insert(events.end(), {0, 2});
  events.push_back(0);
  return events;
}

TEST_F(Links, ALinkThatCannotBeFollowedSaysWhy) {
  using realtime::LinkRefusal;
  const std::string good = LinkAfter(Walk({{kIntro, "Enter"}, {kMenu, "Down"}}, 40));
  std::string changed = good;
  changed[good.size() / 2] = changed[good.size() / 2] == 'A' ? 'B' : 'A';
  realtime::IssueStamp bigger = stamp_;
  ++bigger.size;
  realtime::IssueStamp otherSum = stamp_;
  otherSum.checksum ^= 1;
  const struct {
    const char* what;
    std::string link;
    LinkRefusal refusal;
  } kCases[] = {
      {"empty", "", LinkRefusal::kGarbled},
      {"characters a link never has", good.substr(0, 8) + "*%20" + good.substr(8),
       LinkRefusal::kGarbled},
      {"a character changed", changed, LinkRefusal::kGarbled},
      {"its last character lost", good.substr(0, good.size() - 1), LinkRefusal::kGarbled},
      {"cut in half", good.substr(0, good.size() / 2), LinkRefusal::kGarbled},
      {"twice over", good + good, LinkRefusal::kGarbled},
      {"an event cut short", HandMade(1, stamp_, {0x85}), LinkRefusal::kGarbled},
      {"an event the form has not", HandMade(1, stamp_, {3, 250, 0}), LinkRefusal::kGarbled},
      {"form 0", HandMade(0, stamp_, {0}), LinkRefusal::kGarbled},
      {"a later form", HandMade(2, stamp_, {0}), LinkRefusal::kNewerReader},
      {"a day of reading", HandMade(1, stamp_, {0xBB, 0xCC, 0xF1, 0x02}), LinkRefusal::kNone},
      {"a day and a frame", HandMade(1, stamp_, {0xBC, 0xCC, 0xF1, 0x02}), LinkRefusal::kTooLong},
      {"two half days and a minute",
       HandMade(1, stamp_,
                {0x9D, 0xE6, 0xB8, 0x01, 2, 0x9D, 0xE6, 0xB8, 0x01, 241, 0xE0, 0xD4, 0x03, 0}),
       LinkRefusal::kTooLong},
      {"more frames than a number holds",
       HandMade(1, stamp_, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
       LinkRefusal::kTooLong},
      {"as many keys as a link names", HandMade(1, stamp_, Taps(realtime::kMaxLinkEvents / 2)),
       LinkRefusal::kNone},
      {"a key more, all in one frame", HandMade(1, stamp_, Taps(realtime::kMaxLinkEvents / 2, 1)),
       LinkRefusal::kTooLong},
      {"longer than any link made", std::string(realtime::kMaxLinkChars + 1, 'A'),
       LinkRefusal::kTooLong},
      {"an issue a byte longer", HandMade(1, bigger, {0}), LinkRefusal::kOtherIssue},
      {"an issue of another checksum", HandMade(1, otherSum, {0}), LinkRefusal::kOtherIssue},
      {"the start, by hand", HandMade(1, stamp_, {0}), LinkRefusal::kNone},
      {"made here", good, LinkRefusal::kNone},
  };
  for (const auto& c : kCases) {
    const realtime::FollowedLink followed = realtime::FollowLink(c.link, stamp_);
    EXPECT_EQ(followed.refusal, c.refusal) << c.what << ": " << c.link;
    EXPECT_EQ(followed.keyLog.empty(), c.refusal != LinkRefusal::kNone) << c.what;
    EXPECT_EQ(realtime::RefusalText(followed.refusal).empty(), c.refusal == LinkRefusal::kNone)
        << c.what;
  }
  // The issue a link names is the one it was made on: the same walk over another issue.
  EXPECT_EQ(realtime::FollowLink(good, bigger).refusal, LinkRefusal::kOtherIssue);
}

// A run that names more than a link may has no link, rather than one no reader follows: here
// a played log's milliseconds, past a day in all, and just within it.
TEST_F(Links, ARunPastADayHasNoLink) {
  const std::string menu = Walk({{kIntro, "Enter"}}, 40);
  EXPECT_EQ(LinkAfter(menu + "ms 50000000\nms 36400000\ntap Down\nframes 40\n"), "");
  const std::string within = LinkAfter(menu + "ms 50000000\nms 36300000\ntap Down\nframes 40\n");
  EXPECT_EQ(realtime::FollowLink(within, stamp_).refusal, realtime::LinkRefusal::kNone);
}

TEST(IssueStamps, TheChecksumIsCrc32AndAFileIsStampedAsItsBytes) {
  const std::string text = "123456789";
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(realtime::Crc32(bytes), 0xCBF43926u);  // the check value of CRC-32
  std::string error;
  const std::optional<realtime::IssueStamp> file = realtime::StampOfFile(kSampleIssue, error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(*file, realtime::StampOf(ReadAll(kSampleIssue)));
  EXPECT_FALSE(realtime::StampOfFile(kSampleIssue.parent_path() / "no such issue", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
