// movrakit publish: every form of the issue it takes ends as the same site (the page's files
// and ARTICLES.DAT), an issue that check finds an error in is refused unless forced, nothing
// is written when the issue or the page is missing, a folder publish did not write is refused
// unless forced and the root and home folders always are, and a publish killed at any moment
// leaves the site whole (the old one or the new one) with nothing of its own inside it.
#include "tools/publish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/kit/helpers.h"
#include "tests/support/issue_builder.h"
#include "tests/support/run.h"
#include "tools/kit/pack.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ReadFile;
using kit_test::WriteFile;

// The whole file as a string, byte for byte, so that tests can search it with find or a regex and
// compare it with a literal.
std::string Text(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// What one run of publish in the test's own process gave: its exit code and all it wrote to
// std::cout and std::cerr.
struct Published {
  int exit = 0;
  std::string out;
  std::string err;
};

class Publish : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(page());
    for (const char* file : tools::PublishedPageFiles()) {
      // Each file holds its own name, so two page files swapped or mixed up on the way to the site
      // would fail the comparison in ExpectSite.
      WriteFile(page() / file, std::string("the page's ") + file);
    }
  }
  fs::path page() const { return dir_.path() / "page"; }
  fs::path P(const std::string& name) const { return dir_.path() / name; }

  // Calls PublishMain directly, with args taken by value because --page and the test's page are
  // added to them. A test therefore passes just the issue, -o and the site, and any --force.
  Published Run(std::vector<std::string> args) {
    args.push_back("--page");
    args.push_back(page().string());
    std::ostringstream out, err;
    // PublishMain writes to the global streams, so their buffers are swapped for the length of the
    // call. They have to be put back before out and err go away, or later output would go to
    // destroyed buffers.
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int exit = tools::PublishMain(args);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {exit, out.str(), err.str()};
  }

  // `site` as publish writes it, with `others` entries of the user's beside publish's own.
  void ExpectSite(const fs::path& site, const std::vector<uint8_t>& issue, int others = 0) {
    for (const char* file : tools::PublishedPageFiles()) {
      EXPECT_EQ(ReadFile(site / file), ReadFile(page() / file)) << file;
    }
    const std::string program = Program(site);
    EXPECT_EQ(ReadFile(site / (program + ".js")), ReadFile(page() / "movra.js"));
    EXPECT_EQ(ReadFile(site / (program + ".wasm")), ReadFile(page() / "movra.wasm"));
    EXPECT_EQ(ReadFile(site / "ARTICLES.DAT"), issue);
    EXPECT_TRUE(fs::is_regular_file(site / "text" / "index.html"));
    EXPECT_TRUE(fs::is_regular_file(site / "sw.js"));
    EXPECT_EQ(std::distance(fs::directory_iterator(site), fs::directory_iterator()), 12 + others)
        << "the page's six files, the program under its versioned names, the issue, its "
           "edition, the service worker and the listing of them, nothing else";
  }

  // "movra.HASH": the name of the program's versioned files in `site`, "" when there are none.
  static std::string Program(const fs::path& site) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(site, ec)) {
      const std::string name = e.path().filename().string();
      if (std::regex_match(name, std::regex("movra\\.[0-9a-f]{16}\\.js"))) {
        return name.substr(0, name.size() - 3);
      }
    }
    return "";
  }

  testing_support::TempDir dir_;
};

// The manifest is packed here too, and those bytes are the issue expected from all three forms, so
// publishing issue.toml has to pack to exactly what PackManifest gives.
TEST_F(Publish, AFolderAFileOrAManifestMakeTheSameSite) {
  const fs::path manifest = fs::path(MOVRA_SOURCE_DIR) / "issue" / "issue.toml";
  const kit::PackResult packed = kit::PackManifest(manifest);
  ASSERT_TRUE(packed.Ok());
  fs::create_directories(P("folder"));
  WriteFile(P("folder") / "articles.dat", packed.bytes);  // any spelling of the name
  WriteFile(P("issue-2.dat"), packed.bytes);
  for (const fs::path& issue : {P("folder"), P("issue-2.dat"), manifest}) {
    SCOPED_TRACE(issue);
    // Named after the issue, so that each form is published into a folder that doesn't exist yet:
    // site-folder, site-issue-2.dat and site-issue.toml. The first is published into again below.
    const fs::path site = P("site-" + issue.filename().string());
    const Published r = Run({issue.string(), "-o", site.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("python3 -m http.server -d " + site.string()), std::string::npos) << r.out;
    ExpectSite(site, packed.bytes);
  }
  // Publishing again into a site replaces its issue.
  const std::vector<uint8_t> other = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("other.dat"), other);
  // No --force here: the folder holds what publish itself wrote, so it may be replaced without
  // asking.
  ASSERT_EQ(Run({P("other.dat").string(), "-o", P("site-folder").string()}).exit, 0);
  ExpectSite(P("site-folder"), other);
}

TEST_F(Publish, AnIssueWithACheckErrorIsRefusedUnlessForced) {
  // A piece shorter than a record after the directory: the reader's read of it fails.
  std::vector<uint8_t> bytes = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  // The 40 zero bytes at the end are the short piece. The same damaged bytes are what the forced
  // site has to hold at the end, neither repaired nor cut.
  bytes.resize(bytes.size() + 40, 0);
  WriteFile(P("broken.dat"), bytes);
  const Published refused = Run({P("broken.dat").string(), "-o", P("site").string()});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find(P("broken.dat").string() + ": error: "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("not published (--force publishes it anyway)"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(P("site"))) << "nothing written";

  // The refused run left no site folder, so --force has just the issue's error to overrule here,
  // not the contents of the folder as well.
  const Published forced = Run({P("broken.dat").string(), "-o", P("site").string(), "--force"});
  EXPECT_EQ(forced.exit, 0) << forced.err;
  EXPECT_NE(forced.err.find("error: "), std::string::npos) << "the errors are still told";
  ExpectSite(P("site"), bytes);
}

// Two kinds of failure are told apart by the exit code: 1 when the issue or the page can't be
// used, 2 when the command line lacks the issue or the site.
TEST_F(Publish, NothingIsWrittenWithoutAnIssueOrAPage) {
  fs::create_directories(P("empty"));
  const Published noIssue = Run({P("empty").string(), "-o", P("site").string()});
  EXPECT_EQ(noIssue.exit, 1);
  EXPECT_NE(noIssue.err.find("no ARTICLES.DAT in"), std::string::npos) << noIssue.err;

  const Published nothing = Run({P("nowhere").string(), "-o", P("site").string()});
  EXPECT_EQ(nothing.exit, 1);
  EXPECT_NE(nothing.err.find("no such folder or file"), std::string::npos) << nothing.err;

  WriteFile(P("issue.dat"), testing_support::BuildIssue(kit_test::CompleteIssue()));
  // One missing file is enough for the page to count as not built. The issue is a good one, so the
  // page is the one reason left to refuse.
  fs::remove(page() / "movra.wasm");
  const Published noPage = Run({P("issue.dat").string(), "-o", P("site").string()});
  EXPECT_EQ(noPage.exit, 1);
  EXPECT_NE(noPage.err.find("the web page is not built"), std::string::npos) << noPage.err;
  // Looked at after the three failed runs, which all named this same site, so a folder made by any
  // of them would show here.
  EXPECT_FALSE(fs::exists(P("site")));

  // The page still lacks movra.wasm, yet the answer is 2 and not 1: a command line that is
  // incomplete is reported as such, whatever the state of the page.
  EXPECT_EQ(Run({P("issue.dat").string()}).exit, 2) << "no site named";
  EXPECT_EQ(Run({"-o", P("site").string()}).exit, 2) << "no issue named";
}

TEST_F(Publish, AFolderItDidNotWriteIsRefusedUnlessForced) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  fs::create_directories(P("www"));
  // index.html has a name publish writes itself and notes.txt has not. The refusal names both, but
  // with --force the first is replaced and the second kept.
  WriteFile(P("www") / "index.html", "someone's own page");
  WriteFile(P("www") / "notes.txt", "someone's notes");
  const Published refused = Run({P("issue.dat").string(), "-o", P("www").string()});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find("did not write (index.html, notes.txt)"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(Text(P("www") / "index.html"), "someone's own page");
  EXPECT_FALSE(fs::exists(P("www") / "ARTICLES.DAT"));

  const Published forced = Run({P("issue.dat").string(), "-o", P("www").string(), "--force"});
  ASSERT_EQ(forced.exit, 0) << forced.err;
  // ExpectSite won't do for this folder, because the notes.txt that is kept would upset its count
  // of ten.
  EXPECT_EQ(ReadFile(P("www") / "index.html"), ReadFile(page() / "index.html"));
  EXPECT_EQ(ReadFile(P("www") / "ARTICLES.DAT"), issue);
  EXPECT_EQ(Text(P("www") / "notes.txt"), "someone's notes") << "what is not the site's stays";

  // An empty folder needs no --force.
  fs::create_directories(P("empty"));
  const Published empty = Run({P("issue.dat").string(), "-o", P("empty").string()});
  EXPECT_EQ(empty.exit, 0) << empty.err;
  ExpectSite(P("empty"), issue);
}

// The names in the list `variable` of the service worker's script.
std::set<std::string> WorkerList(const std::string& worker, const std::string& variable) {
  // Cuts the text from the variable's declaration up to the next closing bracket and semicolon,
  // then collects what stands between double quotes: var FILES = ["a", "b"]; gives a and b. Being
  // a set, the result ignores order and repeats. If the variable isn't there, start is npos and
  // substr throws, which fails the test.
  const size_t start = worker.find("var " + variable + " = [");
  const std::string list = worker.substr(start, worker.find("];", start) - start);
  std::set<std::string> names;
  const std::regex quoted("\"([^\"]*)\"");
  for (auto m = std::sregex_iterator(list.begin(), list.end(), quoted); m != std::sregex_iterator();
       ++m) {
    names.insert((*m)[1]);
  }
  return names;
}

// The 16 lowercase hex digits of the worker's VERSION, or an empty string when there is no such
// line. Two empty strings would compare equal, so the test first asserts that the version it
// starts from isn't empty.
std::string WorkerVersion(const std::string& worker) {
  std::smatch m;
  return std::regex_search(worker, m, std::regex("var VERSION = \"([0-9a-f]{16})\";")) ? m[1].str()
                                                                                       : "";
}

TEST_F(Publish, TheServiceWorkerKeepsEveryFileWrittenInACacheNamedForThem) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", P("site").string()}).exit, 0);
  std::set<std::string> written, atInstall, issueAndText = {"ARTICLES.DAT"};
  const std::string program = Program(P("site"));
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(P("site"))) {
    const std::string name = e.path().lexically_relative(P("site")).string();
    if (!e.is_regular_file() || name == "sw.js" || name == ".movrakit-site") continue;
    // The program under its plain names is for pages of one's own, never the site's.
    if (name == "movra.js" || name == "movra.wasm") continue;
    written.insert(name);
    if (name.starts_with("text/")) issueAndText.insert(name);
    if (!name.starts_with("text/")) atInstall.insert(name);
  }
  const std::string worker = Text(P("site") / "sw.js");
  EXPECT_EQ(WorkerList(worker, "FILES"), written);
  EXPECT_EQ(WorkerList(worker, "AT_INSTALL"), atInstall)
      << "the page, its program and the issue at once; the text as it is read";
  EXPECT_EQ(atInstall.count(program + ".js") + atInstall.count(program + ".wasm"), 2u);
  EXPECT_EQ(WorkerList(worker, "FIRST_FROM_NETWORK"), issueAndText)
      << "the issue and its text are asked of the network first";
  const std::string version = WorkerVersion(worker);
  ASSERT_FALSE(version.empty()) << worker;

  // The same files make the same cache; another issue, or another page, another one.
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", P("same").string()}).exit, 0);
  EXPECT_EQ(WorkerVersion(Text(P("same") / "sw.js")), version);
  WriteFile(P("other.dat"), testing_support::BuildIssue({{"NEWS", "", 0, {}}}));
  ASSERT_EQ(Run({P("other.dat").string(), "-o", P("site").string()}).exit, 0);
  const std::string other = WorkerVersion(Text(P("site") / "sw.js"));
  EXPECT_NE(other, version);
  WriteFile(page() / "movra.wasm", "another build of the page");
  ASSERT_EQ(Run({P("other.dat").string(), "-o", P("site").string()}).exit, 0);
  EXPECT_NE(WorkerVersion(Text(P("site") / "sw.js")), other);
}

TEST_F(Publish, AFileOfItsMakersUnderANameItNowWritesIsRefusedUnlessForced) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", P("site").string()}).exit, 0);
  // A site as a publish before the edition left it (its listing names the files alone), with
  // a folder of its maker's own where the edition now goes.
  fs::remove_all(P("site/text"));
  for (const char* gone : {"sw.js", "offline.js", "embed.html", "address.js"}) {
    fs::remove(P("site") / gone);
  }
  const std::string program = Program(P("site"));
  fs::remove(P("site") / (program + ".js"));
  fs::remove(P("site") / (program + ".wasm"));
  WriteFile(P("site/.movrakit-site"),
            "# written by movrakit publish, which replaces these files when it publishes here "
            "again\nindex.html\nmovra.js\nmovra.wasm\nARTICLES.DAT\n");
  fs::create_directories(P("site/text"));
  WriteFile(P("site/text/mine.html"), "the maker's own page");
  WriteFile(P("site/text/001.html"), "the maker's first page");
  const Published refused = Run({P("issue.dat").string(), "-o", P("site").string()});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(
      refused.err.find(P("site/text/001.html").string() + " is not a file movrakit publish wrote"),
      std::string::npos)
      << refused.err;
  EXPECT_EQ(Text(P("site/text/mine.html")), "the maker's own page");
  EXPECT_EQ(Text(P("site/text/001.html")), "the maker's first page");

  // Forced, publish's page takes the name, and the maker's other page stays beside it.
  const Published forced = Run({P("issue.dat").string(), "-o", P("site").string(), "--force"});
  ASSERT_EQ(forced.exit, 0) << forced.err;
  ExpectSite(P("site"), issue);
  EXPECT_NE(Text(P("site/text/001.html")), "the maker's first page");
  EXPECT_EQ(Text(P("site/text/mine.html")), "the maker's own page");
}

TEST_F(Publish, ItsOwnSiteIsReplacedWithEverythingElseInItKept) {
  const std::vector<uint8_t> first = testing_support::BuildIssue(kit_test::CompleteIssue());
  const std::vector<uint8_t> second = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  WriteFile(P("first.dat"), first);
  WriteFile(P("second.dat"), second);
  // A parent folder with nothing in it but the site, so that anything a publish leaves beside the
  // site shows up in a listing.
  fs::create_directories(P("web"));
  ASSERT_EQ(Run({P("first.dat").string(), "-o", P("web/site").string()}).exit, 0);
  // Back issues beside the current one, a link among them, and a folder a killed publish left.
  fs::create_directories(P("web/site/back"));
  WriteFile(P("web/site/back/issue1.dat"), first);
  fs::create_symlink("back/issue1.dat", P("web/site/first.dat"));
  // The name a publish gives its working folder: the site's name, .movrakit-publish- and six
  // letters or digits. The next publish to the same site is expected to remove it.
  fs::create_directories(P("web/site.movrakit-publish-Ab12Cd"));
  WriteFile(P("web/site.movrakit-publish-Ab12Cd/index.html"), "half a site");

  const Published again = Run({P("second.dat").string(), "-o", P("web/site").string()});
  ASSERT_EQ(again.exit, 0) << again.err;
  EXPECT_EQ(ReadFile(P("web/site/ARTICLES.DAT")), second);
  EXPECT_EQ(ReadFile(P("web/site/back/issue1.dat")), first);
  // Reads the link itself and not what it points to, so a link turned into a copy of the issue, or
  // given another target, would fail here.
  EXPECT_EQ(fs::read_symlink(P("web/site/first.dat")), "back/issue1.dat");
  std::vector<std::string> beside;
  for (const fs::directory_entry& e : fs::directory_iterator(P("web"))) {
    beside.push_back(e.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"site"}) << "nothing left beside the site";
}

TEST_F(Publish, NeverTheRootTheHomeOrTheCurrentFolder) {
  WriteFile(P("issue.dat"), testing_support::BuildIssue(kit_test::CompleteIssue()));
  fs::create_directories(P("home/reader"));
  WriteFile(P("home/reader/.profile"), "the reader's own");
  const char* oldHome = std::getenv("HOME");
  // Copied before setenv is called, since the pointer getenv returned may no longer be good after
  // the variable changes.
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  // HOME points into the test's folder for these two runs, so the real home is never the one at
  // stake, and it is put back before the results are looked at. The second run names the folder
  // above home, which would take home with it.
  setenv("HOME", P("home/reader").c_str(), 1);
  const Published home = Run({P("issue.dat").string(), "-o", P("home/reader").string(), "--force"});
  const Published holdsHome = Run({P("issue.dat").string(), "-o", P("home").string(), "--force"});
  if (oldHome != nullptr) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  for (const Published& r : {home, holdsHome}) {
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("is the home folder or holds it"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Text(P("home/reader/.profile")), "the reader's own");
  // One entry, the .profile: the refused runs added nothing, not even a working folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(P("home/reader")), fs::directory_iterator()), 1);

  // The root is refused before the issue is even looked for, so no issue is needed to see it.
  const Published root = Run({P("no-such-issue").string(), "-o", "/", "--force"});
  EXPECT_EQ(root.exit, 1);
  EXPECT_NE(root.err.find("the root folder is never a site"), std::string::npos) << root.err;

  const fs::path was = fs::current_path();
  fs::create_directories(P("here"));
  // The folder is new and empty, which would otherwise make it a fit place for a site, so being
  // the current folder is all that can get it refused. The current folder belongs to the whole
  // process and is set back for the tests that follow.
  fs::current_path(P("here"));
  const Published here = Run({P("issue.dat").string(), "-o", ".", "--force"});
  fs::current_path(was);
  EXPECT_EQ(here.exit, 1);
  EXPECT_NE(here.err.find("is the current folder"), std::string::npos) << here.err;
}

// Starts `movrakit publish ARGS` with its output thrown away; returns its process id.
pid_t Start(const std::vector<std::string>& args) {
  // The built program in a process of its own, because the signals of the test below must stop the
  // publish and not the test.
  const std::string program = MOVRA_BINARY_DIR "/tools/movrakit";
  // The usual argument vector: program, publish, the arguments, then the null pointer that ends
  // it. posix_spawn takes pointers to non-const char, hence the casts. The pointers lead into
  // program and args, which both outlive the call.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("publish")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(Publish, AKilledPublishLeavesTheSiteWholeAndTheNextOneTidiesUp) {
  // A large page file holds the publish in its writing long enough to be killed there.
  WriteFile(page() / "movra.wasm", std::string(24u << 20, 'w'));
  const std::vector<uint8_t> before = testing_support::BuildIssue(kit_test::CompleteIssue());
  const std::vector<uint8_t> after = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  WriteFile(P("before.dat"), before);
  WriteFile(P("after.dat"), after);
  fs::create_directories(P("web"));
  const fs::path site = P("web/site");
  ASSERT_EQ(Run({P("before.dat").string(), "-o", site.string()}).exit, 0);
  const std::vector<std::string> args = {P("after.dat").string(), "-o", site.string(), "--page",
                                         page().string()};
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(Start(args), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(ReadFile(site / "ARTICLES.DAT"), after);

  // A publish killed outright leaves its folder, and its lock, which the next one takes over.
  const std::regex leftover("site\\.movrakit-publish-[A-Za-z0-9]{6}|site\\.movrakit-lock");
  const auto beside = [&] {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(P("web"))) {
      if (e.path().filename() != "site") names.insert(e.path().filename().string());
    }
    return names;
  };
  for (int step = 0; step < 12; ++step) {
    const int signal = step % 2 == 0 ? SIGKILL : SIGTERM;
    const std::vector<uint8_t>& next = step % 4 < 2 ? before : after;
    WriteFile(P("next.dat"), next);
    const std::vector<std::string> nextArgs = {P("next.dat").string(), "-o", site.string(),
                                               "--page", page().string()};
    const std::set<std::string> leftBefore = beside();
    const pid_t pid = Start(nextArgs);
    std::this_thread::sleep_for(whole * (step / 2 + 1) / 7);
    kill(pid, signal);
    waitpid(pid, &status, 0);
    SCOPED_TRACE("killed by signal " + std::to_string(signal) + " after " +
                 std::to_string(step / 2 + 1) + "/7 of a publish");
    // The site is the old one or the new one, whole, with nothing of publish's inside it.
    const std::string issue = Text(site / "ARTICLES.DAT");
    EXPECT_TRUE(issue == std::string(before.begin(), before.end()) ||
                issue == std::string(after.begin(), after.end()));
    ExpectSite(site, std::vector<uint8_t>(issue.begin(), issue.end()));
    // Beside it at most the clearly named folder of a publish that could not clean up (a
    // SIGKILL); after SIGTERM, nothing new.
    for (const std::string& name : beside()) {
      EXPECT_TRUE(std::regex_match(name, leftover)) << name << " beside the site";
      EXPECT_TRUE(signal == SIGKILL || leftBefore.count(name) == 1) << name << " left";
    }
  }
  ASSERT_EQ(Run({P("after.dat").string(), "-o", site.string()}).exit, 0);
  ExpectSite(site, after);
  EXPECT_EQ(std::distance(fs::directory_iterator(P("web")), fs::directory_iterator()), 1)
      << "the next publish removes what killed ones left";
}

}  // namespace

namespace {

// A site's folder as a map of each file's path in it to its bytes (a link to its target).
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      out[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      out[name] = Text(it->path());
    }
  }
  return out;
}

// The entries beside `site` in its folder.
std::set<std::string> Beside(const fs::path& site) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(site.parent_path())) {
    if (e.path() != site) names.insert(e.path().filename().string());
  }
  return names;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Publish, PublishesAtOnceLoseNoKeptFile) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  fs::create_directories(P("web"));
  const fs::path site = P("web/site");
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", site.string()}).exit, 0);
  constexpr int kBackIssues = 20000;
  fs::create_directories(site / "back");
  for (int i = 0; i < kBackIssues; ++i) WriteFile(site / "back" / std::to_string(i), "x");
  const std::vector<std::string> args = {P("issue.dat").string(), "-o", site.string(), "--page",
                                         page().string()};
  // Three publishes a moment apart, and back issues added while they run.
  std::vector<pid_t> publishes;
  for (int i = 0; i < 3; ++i) {
    publishes.push_back(Start(args));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  int added = 0;
  for (; added < 200; ++added) {
    WriteFile(site / "back" / ("new" + std::to_string(added)), "y");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (pid_t pid : publishes) EXPECT_EQ(Wait(pid), 0);
  size_t kept = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(site / "back")) {
    kept += e.is_regular_file();
  }
  EXPECT_EQ(kept, static_cast<size_t>(kBackIssues + added));
  ExpectSite(site, issue, 1);
  EXPECT_EQ(Beside(site), std::set<std::string>{}) << "no leftover and no lock";
}

TEST_F(Publish, APublishThatFindsTheSiteLockedWaitsThenSaysWhoHoldsIt) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  const int fd = open(P("site.movrakit-lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_EQ(write(fd, "4242\n", 5), 5);
  const Published r = Run({P("issue.dat").string(), "-o", P("site").string(), "--wait", "0"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("another publish (process 4242) is writing " + P("site").string()),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(P("site")));
  // Let go, the lock is the next publish's, which removes it when it is done.
  close(fd);
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", P("site").string(), "--wait", "0"}).exit, 0);
  ExpectSite(P("site"), issue);
  EXPECT_FALSE(fs::exists(P("site.movrakit-lock")));
}

TEST_F(Publish, AMountInsideTheSiteIsRefusedAndLeftWhole) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", P("site").string()}).exit, 0);
  fs::create_directories(P("site/back"));
  // In a mount namespace of its own: a file system at site/back with files on it, publish,
  // then what is left on it; then, with it unmounted, a publish that finds a folder a killed
  // publish left with a bind mount of the user's folder inside it.
  const std::string publish = testing_support::ShellQuote(MOVRA_BINARY_DIR "/tools/movrakit") +
                              " publish issue.dat -o site --page " +
                              testing_support::ShellQuote(page().string());
  const std::string inner =
      "mount -t tmpfs tmpfs site/back && for i in 1 2 3; do echo $i >site/back/$i; done && " +
      publish + " 2>err; echo $? >rc; ls site/back >left; umount site/back && " +
      "mkdir -p keep site.movrakit-publish-Ab12Cd/m && echo k >keep/k && " +
      "mount --bind keep site.movrakit-publish-Ab12Cd/m && " + publish +
      " 2>err2; echo $? >rc2; ls keep >kept";
  const std::string command = "cd " + testing_support::ShellQuote(dir_.path().string()) +
                              " && unshare -rm sh -c " + testing_support::ShellQuote(inner) +
                              " 2>" + testing_support::ShellQuote(P("why").string());
  if (std::system(command.c_str()) != 0 || !fs::exists(P("rc"))) {
    GTEST_SKIP() << "no mount namespace of our own (unshare -rm): " << Text(P("why"));
  }
  EXPECT_EQ(Text(P("rc")), "1\n");
  EXPECT_NE(Text(P("err")).find(P("site/back").string() + " is a mount point"), std::string::npos)
      << Text(P("err"));
  EXPECT_EQ(Text(P("left")), "1\n2\n3\n") << "nothing removed from the mounted file system";
  EXPECT_EQ(Text(P("rc2")), "0\n") << Text(P("err2"));
  EXPECT_EQ(Text(P("kept")), "k\n") << "nothing removed through a bind mount in a leftover";
  ExpectSite(P("site"), issue, 1);
  EXPECT_EQ(Beside(P("site")).count("site.movrakit-lock"), 0u);
}

TEST_F(Publish, AHandEditedListingRemovesNothingButPublishsOwnFiles) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  fs::create_directories(P("web"));
  const fs::path site = P("web/site");
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", site.string()}).exit, 0);
  // The user's own things beside publish's, some with the very bytes of a page publish wrote,
  // and a listing that names them all with those bytes' true size and hash, names folders,
  // and names paths out of the site.
  std::string listing = Text(site / ".movrakit-site");
  std::smatch m;
  const bool sized =
      std::regex_search(listing, m, std::regex("\\n([0-9]+ [0-9a-f]{16}) text/001\\.html\\n"));
  EXPECT_TRUE(sized) << "the listing holds each file's size and hash:\n" << listing;
  const std::string sizeAndHash = sized ? m[1].str() : "0 0000000000000000";
  const std::string page = Text(site / "text" / "001.html");
  fs::create_directories(site / "mine" / "deep");
  WriteFile(site / "mine" / "deep" / "notes.txt", page);
  WriteFile(site / "letter.txt", page);
  fs::create_directories(site / "text" / "drafts");
  WriteFile(site / "text" / "drafts" / "draft.html", page);
  WriteFile(P("web/outside.txt"), page);
  fs::create_symlink("../outside.txt", site / "out");
  for (const char* name : {"mine/deep/notes.txt", "letter.txt", "text/drafts/draft.html", "out",
                           "../outside.txt", "text/../../outside.txt", "/etc/hostname"}) {
    listing += sizeAndHash + " " + name + "\n";
  }
  listing += "mine\nmine/deep\ntext/drafts\nletter.txt\nout\n";
  WriteFile(site / ".movrakit-site", listing);
  const std::map<std::string, std::string> before = Tree(site);

  const std::vector<uint8_t> other = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  WriteFile(P("other.dat"), other);
  const Published r = Run({P("other.dat").string(), "-o", site.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::map<std::string, std::string> after = Tree(site);
  for (const char* kept : {"mine/deep/notes.txt", "letter.txt", "text/drafts/draft.html", "out"}) {
    EXPECT_EQ(after.count(kept) ? after.at(kept) : "(gone)", before.at(kept)) << kept;
  }
  EXPECT_EQ(Text(P("web/outside.txt")), page);
  EXPECT_EQ(ReadFile(site / "ARTICLES.DAT"), other);
  EXPECT_EQ(Beside(site), std::set<std::string>{"outside.txt"});

  // The edition's folder made a link to a folder of the user's that holds pages publish
  // wrote, as the listing says: the link is no way out of the site, even forced.
  fs::create_directories(P("web/elsewhere"));
  for (const fs::directory_entry& e : fs::directory_iterator(site / "text")) {
    if (e.is_regular_file()) fs::copy_file(e.path(), P("web/elsewhere") / e.path().filename());
  }
  const std::map<std::string, std::string> elsewhere = Tree(P("web/elsewhere"));
  fs::rename(site / "text", P("web/text-was"));
  fs::create_symlink("../elsewhere", site / "text");
  const Published linked = Run({P("issue.dat").string(), "-o", site.string()});
  EXPECT_EQ(linked.exit, 1);
  EXPECT_NE(linked.err.find((site / "text").string() + " is not a file movrakit publish wrote"),
            std::string::npos)
      << linked.err;
  const Published forced = Run({P("issue.dat").string(), "-o", site.string(), "--force"});
  ASSERT_EQ(forced.exit, 0) << forced.err;
  EXPECT_EQ(Tree(P("web/elsewhere")), elsewhere);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(site / "text")));
}

// An issue of `entries` entries whose bodies are `rows` rows of many colours from one run of
// bytes after the directory, entry k's starting `step` bytes after entry k-1's (0: all share one
// body).
std::vector<uint8_t> SharedBodies(int entries, int rows, size_t step) {
  std::vector<testing_support::FixtureEntry> list;
  for (int k = 0; k < entries; ++k) list.push_back({k == 0 ? "NEWS" : "ART", "", 0, {}});
  std::vector<uint8_t> bytes = testing_support::BuildIssue(list);
  const uint32_t start = static_cast<uint32_t>(bytes.size());
  const uint32_t size = static_cast<uint32_t>(rows * 160);
  for (size_t i = 0; i < size + step * (entries - 1); i += 2) {
    bytes.push_back(static_cast<uint8_t>('A' + i % 26));
    bytes.push_back(static_cast<uint8_t>(1 + (i / 2) % 127));  // a new colour every cell
  }
  for (int k = 0; k < entries; ++k) {
    uint8_t* r = bytes.data() + k * 84;
    const uint32_t offset = start + static_cast<uint32_t>(step * k);
    for (int b = 0; b < 4; ++b) {
      r[76 + b] = static_cast<uint8_t>(offset >> (8 * b));
      r[80 + b] = static_cast<uint8_t>(size >> (8 * b));
    }
  }
  return bytes;
}

uintmax_t SizeOf(const fs::path& root) {
  uintmax_t total = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

TEST_F(Publish, AnIssueItsSizeDoesNotBoundIsRefusedAndASharedBodyIsWrittenOnce) {
  // 255 entries sharing one body of 409 rows: 86,860 bytes.
  const std::vector<uint8_t> shared = SharedBodies(255, 409, 0);
  ASSERT_EQ(shared.size(), 86860u);
  WriteFile(P("shared.dat"), shared);
  const Published r = Run({P("shared.dat").string(), "-o", P("site").string(), "--force"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_LT(SizeOf(P("site")), 4u << 20) << "the body's page once, and 254 that link to it";
  const std::string second = Text(P("site/text/002.html"));
  EXPECT_NE(second.find("<a href=\"000.html\">NEWS</a>"), std::string::npos) << second;
  EXPECT_EQ(second.find("<pre"), std::string::npos) << second;

  // Bodies a row apart are all different: the site would be hundreds of megabytes.
  const std::vector<uint8_t> shifted = SharedBodies(255, 409, 160);
  WriteFile(P("shifted.dat"), shifted);
  const Published refused = Run({P("shifted.dat").string(), "-o", P("site").string(), "--force"});
  const Published plain = Run({P("shifted.dat").string(), "-o", P("new").string()});
  EXPECT_EQ(plain.exit, 1);
  EXPECT_NE(plain.err.find("the site would be more than 64 MiB"), std::string::npos) << plain.err;
  EXPECT_EQ(refused.exit, 0) << "--force publishes it all the same: " << refused.err;
  EXPECT_FALSE(fs::exists(P("new")));
  EXPECT_EQ(Beside(P("new")), (std::set<std::string>{"page", "shared.dat", "shifted.dat", "site"}));
}

TEST_F(Publish, MessagesShowControlCharactersInNamesEscaped) {
  // A folder whose name would colour the terminal, holding an issue too large for the kit.
  const fs::path folder = P("issue\x1b[31m");
  fs::create_directories(folder);
  { std::ofstream(folder / "ARTICLES.DAT").seekp((65 << 20) - 1) << 'x'; }
  const Published r = Run({folder.string(), "-o", P("site").string()});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("issue\\e[31m/ARTICLES.DAT is"), std::string::npos) << r.err;
}

// Runs `movrakit publish ARGS` as a user who is not root, where the test runs as root (whose
// writes no folder's mode stops), with the test's folder handed to that user; returns the exit
// status and what it said, or nothing with the reason when that cannot be done.
std::optional<Published> AsAUser(const fs::path& dir, const std::vector<std::string>& args,
                                 std::string& why) {
  std::string command =
      testing_support::ShellQuote(MOVRA_BINARY_DIR "/tools/movrakit") + " publish";
  for (const std::string& a : args) command += " " + testing_support::ShellQuote(a);
  if (geteuid() == 0) {
    if (std::system(("chown -R 65534:65534 " + testing_support::ShellQuote(dir.string()) +
                     " && chmod o+x " + testing_support::ShellQuote(dir.parent_path().string()))
                        .c_str()) != 0) {
      why = "cannot hand the test's folder to another user";
      return std::nullopt;
    }
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  const fs::path out = dir / "out", err = dir / "err";
  const int status = std::system((command + " >" + testing_support::ShellQuote(out.string()) +
                                  " 2>" + testing_support::ShellQuote(err.string()))
                                     .c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) {
    why = "cannot run movrakit as another user: " + Text(err);
    return std::nullopt;
  }
  return Published{WEXITSTATUS(status), Text(out), Text(err)};
}

TEST_F(Publish, AReadOnlyFolderInTheSiteOrTheSiteItselfIsReplacedWithNothingLeft) {
  const std::vector<uint8_t> issue = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("issue.dat"), issue);
  fs::create_directories(P("web"));
  const fs::path site = P("web/site");
  ASSERT_EQ(Run({P("issue.dat").string(), "-o", site.string()}).exit, 0);
  fs::create_directories(site / "back");
  WriteFile(site / "back" / "one.dat", issue);
  fs::permissions(site / "back", fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::others_read |
                                     fs::perms::others_exec);
  const std::vector<std::string> args = {P("issue.dat").string(), "-o", site.string(), "--page",
                                         page().string()};
  std::string why;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "a read-only back/" : "and a read-only site");
    const std::optional<Published> r = AsAUser(dir_.path(), args, why);
    if (!r) GTEST_SKIP() << why;
    EXPECT_EQ(r->exit, 0) << r->err;
    EXPECT_EQ(r->err, "");
    EXPECT_EQ(ReadFile(site / "back" / "one.dat"), issue);
    EXPECT_EQ(fs::status(site / "back").permissions() & fs::perms::owner_write, fs::perms::none)
        << "back/ is still read-only";
    EXPECT_EQ(Beside(site), std::set<std::string>{}) << "nothing left beside the site";
    fs::permissions(site, fs::perms::owner_write, fs::perm_options::remove);
  }
  EXPECT_EQ(fs::status(site).permissions() & fs::perms::owner_write, fs::perms::none);
  fs::permissions(site, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(site / "back", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
