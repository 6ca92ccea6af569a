// The format's writing side and the text mapping: records that the reader decodes back,
// layouts whose directory scan always ends cleanly, and exact code page 437 round trips.
#include "tools/kit/layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "articles/articles.h"
#include "tests/kit/helpers.h"
#include "tools/kit/check.h"
#include "tools/kit/directory.h"
#include "tools/kit/text.h"

namespace {

using kit::IssueEntry;

TEST(KitText, EveryCodePageByteSurvivesUtf8AndBack) {
  // The string holds NUL and the control bytes too, so they need a character of their own in UTF-8
  // like the rest.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back, error;
  ASSERT_TRUE(kit::Utf8ToCp437(kit::Cp437ToUtf8(all), back, error)) << error;
  EXPECT_EQ(back, all);
}

TEST(KitText, BadCharactersAreNamedByPosition) {
  // Positions count characters from 1, not bytes: the euro sign after "ab" is character 3. A
  // sequence cut short, as in the second case, is reported where it begins.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"ab\xE2\x82\xAC", "character 3 (U+20AC '\xE2\x82\xAC') has no code page 437 form"},
      {"x\xC3", "character 2 is not valid UTF-8"},
      {"\xC0\x80", "character 1 is not valid UTF-8"},      // an overlong NUL
      {"\xED\xA0\x80", "character 1 is not valid UTF-8"},  // a surrogate
      {"\xF0\x9F\x98\x80", "character 1 (U+1F600"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_FALSE(kit::Utf8ToCp437(c.text, out, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
  std::string out, error;
  ASSERT_TRUE(kit::Utf8ToCp437("caf\xC3\xA9 \xE2\x96\x91", out, error));
  EXPECT_EQ(out, "caf\x82 \xB0");
}

TEST(KitLayout, RecordsMatchAnIndependentWriterAndDecodeBack) {
  // The second entry uses the longest title and author that fit, 30 and 34 bytes, and the highest
  // kind. The third leaves title, author and body empty.
  const std::vector<testing_support::FixtureEntry> fixture = {
      {"NEWS", "vok & qx", 0, testing_support::NumberedBody(2)},
      {std::string(30, 'T'), std::string(34, 'a'), 255, testing_support::NumberedBody(1)},
      {"", "", 3, {}},
  };
  std::vector<IssueEntry> entries;
  for (const auto& f : fixture) entries.push_back({f.title, f.author, f.kind, f.body});
  // With bodies well over a record long and no tag at their start, nothing is padded.
  const std::vector<uint8_t> expected = testing_support::BuildIssue(fixture);
  EXPECT_EQ(kit::LayoutIssue(entries), expected);

  // The four bytes of the offset all differ, so a wrong byte order would show, and 65535 is the
  // largest size a body may have.
  const kit::EntryRecord r = kit::EncodeEntry("#1 LOGO", "qx", 4, 0x12345678, 65535);
  const articles::ArticleEntry e = articles::DecodeEntry(articles::Record(r.data(), r.size()));
  EXPECT_TRUE(articles::HasEntryTag(articles::Record(r.data(), r.size())));
  EXPECT_EQ(e.Title.View(), "#1 LOGO");
  EXPECT_EQ(e.Author.View(), "qx");
  EXPECT_EQ(e.Kind, 4);
  EXPECT_EQ(e.BodyOffset, 0x12345678u);
  EXPECT_EQ(e.BodySize, 65535u);
}

TEST(KitLayout, TheDirectoryScanNeverEndsOnAShortPieceOrATaggedBody) {
  // One row of 160 bytes that opens with the entry tag, so a scan running from the directory
  // straight into it would take it for another record.
  std::vector<uint8_t> tagged(articles::EntryTag.begin(), articles::EntryTag.end());
  tagged.resize(160, 0x41);
  // Five bytes of the tag, too few for a whole record, make a tail that is both short and similar
  // to a record's start.
  const std::vector<uint8_t> tagPrefix(articles::EntryTag.begin(), articles::EntryTag.begin() + 5);
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> bodies;
  } cases[] = {
      {"no entries", {}},
      {"only empty bodies", {{}, {}}},
      {"a short tail", {std::vector<uint8_t>(10, 0x20)}},
      {"a tail of 83 bytes", {std::vector<uint8_t>(40, 1), std::vector<uint8_t>(43, 2)}},
      {"a tail of exactly one record", {std::vector<uint8_t>(84, 7)}},
      {"a first body that opens with the tag", {tagged, testing_support::NumberedBody(1)}},
      {"an empty body before a tagged one", {{}, tagged}},
      {"a short body that is the tag's start", {tagPrefix}},
      {"plain rows", {testing_support::NumberedBody(3), testing_support::NumberedBody(1)}},
  };
  for (const Case& c : cases) {
    std::vector<IssueEntry> entries;
    for (size_t i = 0; i < c.bodies.size(); ++i) {
      entries.push_back({"e" + std::to_string(i), "", 1, c.bodies[i]});
    }
    const std::vector<uint8_t> file = kit::LayoutIssue(entries);
    const kit::DirectoryScan scan = kit::ScanDirectory(file);
    // This has to stop the test on a mismatch, because the loop below indexes the scanned entries
    // by the same i.
    ASSERT_EQ(scan.entries.size(), entries.size()) << c.name;
    EXPECT_NE(scan.how, kit::ScanEnd::kShortPiece) << c.name;
    // Counts the bytes behind the point where the scan stopped. There must be none or at least a
    // full record of 84: the bodies of 40 and 43 bytes make only 83, so the layout has to add
    // something for them.
    const size_t after = file.size() - scan.end;
    EXPECT_TRUE(after == 0 || after >= articles::kEntrySize) << c.name << ": " << after;
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string error;
      // Reads each body back through its own record, so whatever the layout adds must be allowed
      // for in the offsets.
      const auto body = kit::BodyBytes(file, scan.entries[i], error);
      EXPECT_TRUE(error.empty()) << c.name << ": " << error;
      // With both ends given, the comparison fails on a different length as well as on different
      // bytes.
      EXPECT_TRUE(std::equal(body.begin(), body.end(), c.bodies[i].begin(), c.bodies[i].end()))
          << c.name << ": body " << i;
    }
    for (const kit::Message& f : kit::CheckIssue(file)) {
      // Nothing about the directory's records: untagged, truncated or tagged past its end.
      EXPECT_EQ(f.text.find("record"), std::string::npos) << c.name << ": " << f.text;
    }
  }
}

}  // namespace
