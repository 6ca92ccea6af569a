// movrakit publish: every form of the issue it takes ends as the same site (the page's files
// and ARTICLES.DAT), an issue that check finds an error in is refused unless forced, and
// nothing is written when the issue or the page is missing.
#include "tools/publish.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "tests/kit/helpers.h"
#include "tests/support/issue_builder.h"
#include "tools/kit/pack.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ReadFile;
using kit_test::WriteFile;

struct Published {
  int exit = 0;
  std::string out;
  std::string err;
};

class Publish : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(page());
    for (const char* file : {"index.html", "movra.js", "movra.wasm"}) {
      WriteFile(page() / file, std::string("the page's ") + file);
    }
  }
  fs::path page() const { return dir_.path() / "page"; }
  fs::path P(const std::string& name) const { return dir_.path() / name; }

  Published Run(std::vector<std::string> args) {
    args.push_back("--page");
    args.push_back(page().string());
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int exit = tools::PublishMain(args);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {exit, out.str(), err.str()};
  }

  void ExpectSite(const fs::path& site, const std::vector<uint8_t>& issue) {
    for (const char* file : {"index.html", "movra.js", "movra.wasm"}) {
      EXPECT_EQ(ReadFile(site / file), ReadFile(page() / file)) << file;
    }
    EXPECT_EQ(ReadFile(site / "ARTICLES.DAT"), issue);
    EXPECT_EQ(std::distance(fs::directory_iterator(site), fs::directory_iterator()), 4)
        << "the page's three files and the issue, nothing else";
  }

  testing_support::TempDir dir_;
};

TEST_F(Publish, AFolderAFileOrAManifestMakeTheSameSite) {
  const fs::path manifest = fs::path(MOVRA_SOURCE_DIR) / "issue" / "issue.toml";
  const kit::PackResult packed = kit::PackManifest(manifest);
  ASSERT_TRUE(packed.Ok());
  fs::create_directories(P("folder"));
  WriteFile(P("folder") / "articles.dat", packed.bytes);  // any spelling of the name
  WriteFile(P("issue-2.dat"), packed.bytes);
  for (const fs::path& issue : {P("folder"), P("issue-2.dat"), manifest}) {
    SCOPED_TRACE(issue);
    const fs::path site = P("site-" + issue.filename().string());
    const Published r = Run({issue.string(), "-o", site.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("python3 -m http.server -d " + site.string()), std::string::npos) << r.out;
    ExpectSite(site, packed.bytes);
  }
  // Publishing again into a site replaces its issue.
  const std::vector<uint8_t> other = testing_support::BuildIssue(kit_test::CompleteIssue());
  WriteFile(P("other.dat"), other);
  ASSERT_EQ(Run({P("other.dat").string(), "-o", P("site-folder").string()}).exit, 0);
  ExpectSite(P("site-folder"), other);
}

TEST_F(Publish, AnIssueWithACheckErrorIsRefusedUnlessForced) {
  // A piece shorter than a record after the directory: the reader's read of it fails.
  std::vector<uint8_t> bytes = testing_support::BuildIssue({{"NEWS", "", 0, {}}});
  bytes.resize(bytes.size() + 40, 0);
  WriteFile(P("broken.dat"), bytes);
  const Published refused = Run({P("broken.dat").string(), "-o", P("site").string()});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find(P("broken.dat").string() + ": error: "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("not published (--force publishes it anyway)"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(P("site"))) << "nothing written";

  const Published forced = Run({P("broken.dat").string(), "-o", P("site").string(), "--force"});
  EXPECT_EQ(forced.exit, 0) << forced.err;
  EXPECT_NE(forced.err.find("error: "), std::string::npos) << "the errors are still told";
  ExpectSite(P("site"), bytes);
}

TEST_F(Publish, NothingIsWrittenWithoutAnIssueOrAPage) {
  fs::create_directories(P("empty"));
  const Published noIssue = Run({P("empty").string(), "-o", P("site").string()});
  EXPECT_EQ(noIssue.exit, 1);
  EXPECT_NE(noIssue.err.find("no ARTICLES.DAT in"), std::string::npos) << noIssue.err;

  const Published nothing = Run({P("nowhere").string(), "-o", P("site").string()});
  EXPECT_EQ(nothing.exit, 1);
  EXPECT_NE(nothing.err.find("no such folder or file"), std::string::npos) << nothing.err;

  WriteFile(P("issue.dat"), testing_support::BuildIssue(kit_test::CompleteIssue()));
  fs::remove(page() / "movra.wasm");
  const Published noPage = Run({P("issue.dat").string(), "-o", P("site").string()});
  EXPECT_EQ(noPage.exit, 1);
  EXPECT_NE(noPage.err.find("the web page is not built"), std::string::npos) << noPage.err;
  EXPECT_FALSE(fs::exists(P("site")));

  EXPECT_EQ(Run({P("issue.dat").string()}).exit, 2) << "no site named";
  EXPECT_EQ(Run({"-o", P("site").string()}).exit, 2) << "no issue named";
}

}  // namespace
