// Seeded runs of random keys over the whole magazine, headless: over the sample issue and
// over copies of it with bytes of the directory and the bodies changed at random. On every
// visit of the main menu the program heap must hold what it held on the first (the directory,
// the saved DOS screen and the menu's own blocks): nothing a section took may stay behind.
// The same seed must give the same run, to the frame and the byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "articles/articles.h"
#include "console/pc/runtime.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"
#include "tests/soak/length.h"
#include "tests/support/issue_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kSampleIssue = fs::path(MOVRA_BINARY_DIR) / "issue" / "ARTICLES.DAT";

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A script of `lines` random lines: keys the magazine reads tapped or held a few frames, waits
// for input and a few frames at a time, each followed by a look at the machine.
std::string RandomScript(std::mt19937& rng, int lines) {
  static const char* const kKeys[] = {"Up",  "Down",  "Left",  "Right", "PgUp",  "PgDn", "Home",
                                      "End", "Enter", "Enter", "Esc",   "Space", "x"};
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::string script;
  for (int i = 0; i < lines; ++i) {
    const std::string key = kKeys[pick(std::size(kKeys))];
    switch (pick(8)) {
      case 0:
        script +=
            "press " + key + "\nframes " + std::to_string(pick(30) + 1) + "\nrelease " + key + "\n";
        break;
      case 1:
        script += "frames " + std::to_string(pick(100) + 1) + "\n";
        break;
      case 2:
        script += "wait-input\n";
        break;
      default:
        script += "tap " + key + "\nwait-input\n";
        break;
    }
    script += "dump look\n";
  }
  return script;
}

// A copy of `issue` with random bytes of its directory (but for the tags) and its bodies
// changed, and now and then a body size or the file's length too.
// The entries of an issue: its run of tagged records from the start.
size_t EntryCount(const Bytes& issue) {
  size_t n = 0;
  while ((n + 1) * articles::kEntrySize <= issue.size() &&
         articles::HasEntryTag(
             articles::Record(issue.data() + n * articles::kEntrySize, articles::kEntrySize))) {
    ++n;
  }
  return n;
}

Bytes Fuzzed(const Bytes& issue, std::mt19937& rng) {
  Bytes out = issue;
  const size_t entries = EntryCount(issue);
  const size_t directory = entries * articles::kEntrySize;
  const int changes = static_cast<int>(rng() % 40) + 1;
  for (int k = 0; k < changes; ++k) {
    const size_t at = rng() % out.size();
    if (at < directory && at % articles::kEntrySize < articles::kTagSize) continue;
    out[at] = static_cast<uint8_t>(rng());
  }
  if (rng() % 4 == 0) {
    const size_t entry = rng() % entries;
    out[entry * articles::kEntrySize + articles::kBodySizeOffset] = static_cast<uint8_t>(rng());
    out[entry * articles::kEntrySize + articles::kBodySizeOffset + 1] = static_cast<uint8_t>(rng());
  }
  if (rng() % 8 == 0) out.resize(directory + rng() % (out.size() - directory));
  return out;
}

// The main menu is up when the program reads a key with its first item on the screen.
bool AtMainMenu(const pc::Machine& m) {
  if (m.Waiting() != pc::WaitKind::kKey) return false;
  const std::string first = "INTROsucKTI0N";
  for (size_t i = 0; i < first.size(); ++i) {
    if (m.Text()[(8 * 80 + 7 + i) * 2] != static_cast<uint8_t>(first[i])) return false;
  }
  return true;
}

struct Outcome {
  std::string final;  // the machine's snapshot when the run was over
  int64_t frames = 0;
  int menuVisits = 0;
  std::vector<std::string> heapFaults;
};

Outcome RunKeys(const fs::path& dir, const std::string& script) {
  std::string error;
  auto actions = headless::ParseScript(script, error);
  EXPECT_TRUE(actions) << error;
  headless::ScriptedHost host(std::move(*actions));
  pc::MachineSettings settings;
  settings.dir = dir;
  pc::Machine machine(host, settings);
  Outcome o;
  uint32_t steady = 0;
  host.onDump = [&](const std::string&, pc::Machine& m) {
    if (!AtMainMenu(m)) return;
    const uint32_t used = m.ProgramHeap().Used();
    if (o.menuVisits++ == 0) {
      steady = used;
    } else if (used != steady) {
      o.heapFaults.push_back("main menu visit " + std::to_string(o.menuVisits) + " at frame " +
                             std::to_string(pc::FrameAt(host.Now())) + ": heap " +
                             std::to_string(used) + ", first visit " + std::to_string(steady));
    }
  };
  machine.Run(shell::ProgramEntry);
  o.final = headless::SnapshotJson(machine, host.Now());
  o.frames = host.FramesPresented();
  return o;
}

class KeySoak : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_ = ReadAll(kSampleIssue);
    ASSERT_GT(EntryCount(sample_), 20u) << "the sample issue is built with the tests";
  }
  Bytes sample_;
  testing_support::TempDir dir_;
};

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST_F(KeySoak, RandomKeysOverTheSampleIssueLeaveTheHeapSteady) {
  Write(dir_.path() / "ARTICLES.DAT", sample_);
  std::mt19937 rng(20240601);
  int visits = 0;
  for (int run = 0; run < soak::Scaled(500); ++run) {
    const Outcome o = RunKeys(dir_.path(), RandomScript(rng, 200));
    visits += o.menuVisits;
    for (const std::string& f : o.heapFaults) ADD_FAILURE() << "run " << run << ": " << f;
  }
  EXPECT_GT(visits, soak::Scaled(5000)) << "the keys reach the main menu again and again";
}

TEST_F(KeySoak, RandomKeysOverFuzzedIssuesLeaveTheHeapSteady) {
  std::mt19937 rng(777);
  int visits = 0;
  for (int run = 0; run < soak::Scaled(300); ++run) {
    Write(dir_.path() / "ARTICLES.DAT", Fuzzed(sample_, rng));
    const Outcome o = RunKeys(dir_.path(), RandomScript(rng, 200));
    visits += o.menuVisits;
    for (const std::string& f : o.heapFaults) ADD_FAILURE() << "run " << run << ": " << f;
  }
  EXPECT_GT(visits, soak::Scaled(2500));
}

TEST_F(KeySoak, TheSameSeedGivesTheSameRun) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Outcome first, second;
    for (Outcome* o : {&first, &second}) {
      std::mt19937 rng(seed);
      Write(dir_.path() / "ARTICLES.DAT", Fuzzed(sample_, rng));
      *o = RunKeys(dir_.path(), RandomScript(rng, 200));
    }
    EXPECT_EQ(first.frames, second.frames) << "seed " << seed;
    EXPECT_EQ(first.final, second.final) << "seed " << seed;
  }
}

}  // namespace
