// Finding the entry a key log ends on: the log played headless into the issue it was made in,
// noting when the program loads a body and which entry's body it is; then the keys that move
// the list from that entry's place to the same title's place in the changed issue.
#include "tools/retarget.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "articles/articles.h"
#include "cli/reader.h"
#include "console/pc/machine.h"
#include "files/files.h"
#include "hosts/headless/headless.h"
#include "shell/program.h"
#include "tools/kit/directory.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

struct Played {
  bool onPage = false;     // the run ended with a body loaded
  pc::Ticks openedAt = 0;  // when that body was loaded
  std::vector<uint8_t> body;
};

// Plays `actions` into the issue at `issue` and says which body the run ends on.
Played Play(const std::vector<headless::Action>& actions, const fs::path& issue) {
  headless::ScriptedHost host(actions);
  pc::MachineSettings settings;
  cli::ServeIssue(cli::IssueLocation{issue.parent_path(), issue}, settings);
  pc::Machine machine(host, settings);
  Played played;
  const uint8_t* seen = nullptr;
  host.onFrame = [&](const pc::FrameView&) {
    const uint8_t* body = articles::ArticleBody();
    if (body != nullptr && body != seen) played.openedAt = host.Now();
    seen = body;
  };
  machine.Run(shell::ProgramEntry);
  if (const uint8_t* body = articles::ArticleBody(); body != nullptr) {
    played.onPage = true;
    played.body.assign(body, body + articles::ArticleBodySize());
  }
  return played;
}

struct Issue {
  std::vector<uint8_t> bytes;
  kit::DirectoryScan scan;
};

std::optional<Issue> ReadIssue(const fs::path& path) {
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = files::ReadFile(path, error);
  if (!bytes) return std::nullopt;
  Issue issue{std::move(*bytes), {}};
  issue.scan = kit::ScanDirectory(issue.bytes);
  return issue;
}

bool Listed(uint8_t kind) {
  return kind == articles::kKindArticle || kind == articles::kKindReview;
}

// The listed entry whose body the reader shows as `body`, as LoadBody loads it.
const kit::ScannedEntry* EntryOfBody(const Issue& issue, const std::vector<uint8_t>& body) {
  for (const kit::ScannedEntry& e : issue.scan.entries) {
    if (!Listed(e.entry.Kind)) continue;
    std::string error;
    const auto bytes = kit::BodyBytes(issue.bytes, e, error);
    if (std::equal(bytes.begin(), bytes.end(), body.begin(), body.end())) return &e;
  }
  return nullptr;
}

// The place (from 1) of entry `index` in the list of its kind.
int ListPlace(const Issue& issue, int index) {
  const uint8_t kind = issue.scan.entries[index].entry.Kind;
  int place = 0;
  for (int i = 0; i <= index; ++i) place += issue.scan.entries[i].entry.Kind == kind;
  return place;
}

bool SameLists(const Issue& a, const Issue& b) {
  if (a.scan.entries.size() != b.scan.entries.size()) return false;
  for (size_t i = 0; i < a.scan.entries.size(); ++i) {
    const articles::ArticleEntry& x = a.scan.entries[i].entry;
    const articles::ArticleEntry& y = b.scan.entries[i].entry;
    if (x.Kind != y.Kind || x.Title.View() != y.Title.View()) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> RetargetLog(const std::string& log, const fs::path& before,
                                       const fs::path& after) {
  const std::optional<Issue> old = ReadIssue(before);
  const std::optional<Issue> now = ReadIssue(after);
  if (!old || !now || SameLists(*old, *now)) return std::nullopt;
  std::string error;
  const std::optional<std::vector<headless::Action>> actions = headless::ParseScript(log, error);
  if (!actions) return std::nullopt;
  // A log that waits for input has no fixed times; the readers' logs never do.
  for (const headless::Action& a : *actions) {
    if (a.type == headless::Action::Type::kWaitInput) return std::nullopt;
  }
  const Played played = Play(*actions, before);
  if (!played.onPage) return std::nullopt;
  const kit::ScannedEntry* shown = EntryOfBody(*old, played.body);
  if (shown == nullptr) return std::nullopt;
  const kit::ScannedEntry* same = nullptr;
  for (const kit::ScannedEntry& e : now->scan.entries) {
    if (e.entry.Kind == shown->entry.Kind && e.entry.Title.View() == shown->entry.Title.View()) {
      same = &e;
      break;
    }
  }
  if (same == nullptr) return std::nullopt;
  const int move = ListPlace(*now, same->index) - ListPlace(*old, shown->index);
  if (move == 0) return std::nullopt;
  // The key that opened the page: the last one pressed by the time the body was loaded.
  pc::Ticks at = 0;
  int openLine = 0;
  for (const headless::Action& a : *actions) {
    if (a.type == headless::Action::Type::kAdvance) at += a.ticks;
    if (a.type == headless::Action::Type::kPress && at <= played.openedAt) openLine = a.line;
  }
  if (openLine == 0) return std::nullopt;
  std::istringstream in(log);
  std::string out;
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    if (++lineNo == openLine) {
      const char* key = move > 0 ? "Down" : "Up";
      for (int k = 0; k < std::abs(move); ++k) {
        out += std::string("press ") + key + "\nrelease " + key + "\n";
      }
    }
    out += line + "\n";
  }
  // Played into the changed issue, the log must end on that entry's page.
  const std::optional<std::vector<headless::Action>> moved = headless::ParseScript(out, error);
  if (!moved) return std::nullopt;
  const Played check = Play(*moved, after);
  std::string why;
  const auto wanted = kit::BodyBytes(now->bytes, *same, why);
  if (!check.onPage ||
      !std::equal(wanted.begin(), wanted.end(), check.body.begin(), check.body.end())) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tools
