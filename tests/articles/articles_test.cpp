// The article store: the record decode and tag test over plain bytes, and the directory,
// bodies and search run as a program on a machine whose current folder holds the file.
#include "articles/articles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/pc/runtime.h"
#include "console/services.h"
#include "tests/support/issue_builder.h"
#include "tests/support/testing.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::Rig;
using testing_support::TempDir;

// One raw 84-byte record. The length bytes are given apart from the texts so that a record
// can claim more characters than its field holds.
struct Raw {
  std::string title;
  std::string author;
  uint8_t kind = 1;
  uint32_t offset = 0;
  uint32_t size = 0;
  int titleLength = -1;  // -1: the title's own length
  int authorLength = -1;
};

// Lays out the 84 bytes: the tag in 0-8, the title's length in 9 and its text in 10-39, the
// author's length in 40 and its text in 41-74, the kind in 75, the offset in 76-79 and the size in
// 80-83.
Bytes RecordBytes(const Raw& r) {
  Bytes out(articles::kEntrySize, 0);
  std::copy(articles::EntryTag.begin(), articles::EntryTag.end(), out.begin());
  out[9] = static_cast<uint8_t>(r.titleLength < 0 ? r.title.size() : r.titleLength);
  // Copying stops at the field's 30 bytes, so a longer title cannot run into the author's length
  // byte. Unused bytes stay zero.
  for (size_t i = 0; i < r.title.size() && i < 30; ++i) out[10 + i] = r.title[i];
  out[40] = static_cast<uint8_t>(r.authorLength < 0 ? r.author.size() : r.authorLength);
  for (size_t i = 0; i < r.author.size() && i < 34; ++i) out[41 + i] = r.author[i];
  out[75] = r.kind;
  // Both numbers are stored lowest byte first: offset 0x89ABCDEF becomes EF CD AB 89 in bytes 76
  // to 79.
  for (int b = 0; b < 4; ++b) {
    out[76 + b] = static_cast<uint8_t>(r.offset >> (8 * b));
    out[80 + b] = static_cast<uint8_t>(r.size >> (8 * b));
  }
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// `n` tagged records titled "E0", "E1", ... with no bodies.
Bytes TaggedRecords(int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) {
    // Offset and size stay 0 and the kind is 1, the defaults of Raw; the tests that use these
    // records look at the tag, the title and the count.
    const Bytes r = RecordBytes({.title = "E" + std::to_string(i)});
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Bytes that are not a record's start: the cells of a body.
Bytes Filler(size_t n, uint8_t value = 0x20) {
  return Bytes(n, value);
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before a machine opens it. An existing file is replaced, which lets the case
  // loops reuse one folder.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A machine whose current folder is a fresh temporary folder.
class ArticlesStore : public ::testing::Test {
 protected:
  pc::MachineSettings Settings(uint32_t heap = pc::Heap::kMaxSize) {
    pc::MachineSettings s;
    s.dir = dir_.path();
    s.heapSize = heap;
    return s;
  }
  void WriteFile(const Bytes& bytes, const char* name = articles::kFileName) {
    WriteBytes(dir_.path() / name, bytes);
  }
  // Runs `body` after the module initialisation, as the program does.
  static pc::ProgramResult RunStore(Rig& rig, const std::function<void()>& body) {
    // A run-time error or a halt ends the program inside Run, and the statements left in `body`
    // are skipped. Tests therefore set a `returned` flag as the last step of `body` and read it
    // after Run.
    return rig.Run([&] {
      articles::InitArticles();
      pc::ConsoleInit();
      body();
    });
  }
  // Each test gets its own folder, since the fixture is built anew for every test; the cases
  // inside one test share it.
  TempDir dir_;
};

// --- The record over plain bytes --------------------------------------------------------------

TEST(ArticlesRecord, TagEveryOneOfTheNineBytesCounts) {
  Bytes record = RecordBytes({.title = "x"});
  EXPECT_TRUE(articles::HasEntryTag(articles::Record(record.data(), 84)));
  for (int i = 0; i < 9; ++i) {
    Bytes changed = record;
    // Each byte is spoiled in two ways, by its lowest bit and by zeroing it, so a compare that
    // skips a position or stops at a zero byte is noticed.
    changed[i] ^= 0x01;
    EXPECT_FALSE(articles::HasEntryTag(articles::Record(changed.data(), 84))) << "byte " << i;
    changed[i] = 0;
    EXPECT_FALSE(articles::HasEntryTag(articles::Record(changed.data(), 84))) << "byte " << i;
  }
  // A record of zeros stands for an unused one and must not count as tagged.
  Bytes blank(84, 0);
  EXPECT_FALSE(articles::HasEntryTag(articles::Record(blank.data(), 84)));
}

TEST(ArticlesRecord, DecodeReadsEveryFieldLittleEndian) {
  // The four bytes of the offset all differ, so any swapped pair shows, and its top bit is set, so
  // a signed reading would show as well.
  const Bytes record = RecordBytes({.title = "Hello World",
                                    .author = "someone",
                                    .kind = 3,
                                    .offset = 0x89ABCDEF,
                                    .size = 0x00012345});
  const articles::ArticleEntry e = articles::DecodeEntry(articles::Record(record.data(), 84));
  EXPECT_EQ(e.Title.Str(), "Hello World");
  EXPECT_EQ(e.Author.Str(), "someone");
  EXPECT_EQ(e.Kind, 3);
  EXPECT_EQ(e.BodyOffset, 0x89ABCDEFu);
  EXPECT_EQ(e.BodySize, 0x00012345u);
}

TEST(ArticlesRecord, DecodeLengthBytesAboveTheFieldTakeNothingFromBeyondIt) {
  struct Case {
    int titleLength, authorLength;
    size_t wantTitle, wantAuthor;
  };
  // The pairs cover an empty field, a full one, a length one above the field, and far larger
  // lengths. Lengths up to the field's size are taken as they are; larger ones are cut to 30 and
  // 34.
  const Case cases[] = {
      {0, 0, 0, 0},       {30, 34, 30, 34},   {31, 35, 30, 34},
      {200, 200, 30, 34}, {255, 255, 30, 34}, {1, 33, 1, 33},
  };
  const std::string title(30, 'T');
  const std::string author(34, 'A');
  // The kind 0xEE stands directly behind the author's field, so a 35th author character would
  // bring that byte into the decoded text and fail the compare.
  for (const Case& c : cases) {
    // The record sits alone in a block of exactly 84 bytes, so any read past it is caught.
    const Bytes record = RecordBytes({.title = title,
                                      .author = author,
                                      .kind = 0xEE,
                                      .titleLength = c.titleLength,
                                      .authorLength = c.authorLength});
    const articles::ArticleEntry e = articles::DecodeEntry(articles::Record(record.data(), 84));
    EXPECT_EQ(e.Title.Str(), title.substr(0, c.wantTitle)) << "title length " << c.titleLength;
    EXPECT_EQ(e.Author.Str(), author.substr(0, c.wantAuthor)) << "author length " << c.authorLength;
  }
}

TEST(ArticlesRecord, BodySizeLoadedBytesAndLinesComeFromTheLowerSixteenBits) {
  struct Case {
    uint32_t bodySize;
    uint16_t loaded, lines;
  };
  // A line is 160 bytes and a partial line is not counted, so 3999 gives 24 and 4000 gives 25. For
  // 65536 + 481 the lower sixteen bits are 481, which holds three lines and one byte.
  const Case cases[] = {
      {0, 0, 0},
      {159, 159, 0},
      {160, 160, 1},
      {161, 161, 1},
      {3999, 3999, 24},
      {4000, 4000, 25},
      {65535, 65535, 409},
      {65536, 0, 0},
      {65536 + 481, 481, 3},
      {0xFFFFFFFF, 65535, 409},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(articles::LoadedBodySize(c.bodySize), c.loaded) << c.bodySize;
    EXPECT_EQ(articles::LineCount(c.bodySize), c.lines) << c.bodySize;
  }
}

// --- The directory ------------------------------------------------------------------------------

TEST_F(ArticlesStore, CountsTheLongestRunOfTaggedRecordsFromTheStart) {
  // Record 3 keeps its tag here, yet the count must stop at 2: the run ends at the first record
  // whose tag differs, and later records are not picked up again.
  Bytes oneByteOff = TaggedRecords(4);
  oneByteOff[2 * 84 + 8] ^= 0x80;  // the last tag byte of record 2
  struct Case {
    const char* name;
    Bytes file;
    int count;
  };
  // Every file here ends on a record boundary or has at least 84 bytes after its run, so the read
  // that ends the count is never a short one. The short ones have their own test below.
  const Case cases[] = {
      {"empty file", {}, 0},
      {"first record untagged", Concat({Filler(84), TaggedRecords(3)}), 0},
      {"one byte of a tag differs", oneByteOff, 2},
      {"one record and nothing else", TaggedRecords(1), 1},
      {"254 records and nothing else", TaggedRecords(254), 254},
      {"255 records and nothing else", TaggedRecords(255), 255},
      {"records then a body", Concat({TaggedRecords(2), Filler(480)}), 2},
      {"records then exactly one untagged record", Concat({TaggedRecords(3), Filler(84)}), 3},
      {"256 tagged records keep the first 255", TaggedRecords(256), 255},
      {"300 tagged records keep the first 255", TaggedRecords(300), 255},
      {"255 records then a whole untagged record", Concat({TaggedRecords(255), Filler(84)}), 255},
  };
  for (const Case& c : cases) {
    WriteFile(c.file);
    Rig rig(Settings());
    // Starting from -1 makes a program that ended before the count was read differ from one that
    // counted 0.
    int count = -1;
    bool block = false;
    std::string first, last;
    const pc::ProgramResult r = RunStore(rig, [&] {
      articles::LoadDirectory();
      count = articles::ArticleCount();
      // With no entries there must be no block at all and an untouched heap; otherwise the whole
      // count x 84 bytes must lie inside the program's heap.
      block = count == 0 ? articles::ArticleDirectory() == nullptr && pc::HeapUsed() == 0
                         : rig.m().ProgramHeap().Contains(articles::ArticleDirectory(), count * 84);
      if (count > 0) {
        // The first and last titles show that the right records were kept: for 300 records the
        // last one is "E254", not "E299".
        first = articles::Entry(0).Title.Str();
        last = articles::Entry(static_cast<uint8_t>(count - 1)).Title.Str();
      }
      articles::FreeDirectory();
      EXPECT_EQ(pc::HeapUsed(), 0u) << c.name;
      EXPECT_EQ(articles::ArticleCount(), count) << "the count outlives the directory";
    });
    EXPECT_EQ(r.errorCode, 0) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_TRUE(block) << c.name << ": the directory is one block of count x 84 bytes";
    if (c.count > 0) {
      EXPECT_EQ(first, "E0") << c.name;
      EXPECT_EQ(last, "E" + std::to_string(c.count - 1)) << c.name;
    }
  }
}

TEST_F(ArticlesStore, ThePieceAfterTheRunIsReadWholeAndAShortOneIsError100) {
  // After the 255th entry as after any other: the count stops there, the piece is still read.
  for (int entries : {0, 2, 254, 255}) {
    // One byte, exactly the length of a tag, and one byte less than a record: none of them may be
    // taken for a clean end of the file.
    for (size_t tail : {1u, 9u, 83u}) {
      WriteFile(Concat({TaggedRecords(entries), Filler(tail)}));
      Rig rig(Settings());
      bool returned = false;
      const pc::ProgramResult r = RunStore(rig, [&] {
        articles::LoadDirectory();
        returned = true;
      });
      const std::string what = std::to_string(entries) + " entries, " + std::to_string(tail);
      // A false flag proves that the error was raised within LoadDirectory and that the program
      // did not go on after it.
      EXPECT_FALSE(returned) << what;
      EXPECT_EQ(r.errorCode, pc::kErrReadPastEnd) << what;
      EXPECT_EQ(r.exitCode, pc::kErrReadPastEnd) << what;
    }
  }
}

TEST_F(ArticlesStore, TheDirectoryIsTheFileStartByteForByte) {
  // The two records differ in every field and the filler is not zero, so a block read from the
  // wrong place or with the wrong length would not match.
  const Bytes file = Concat({RecordBytes({.title = "one", .author = "a", .kind = 7, .size = 3}),
                             RecordBytes({.title = "two", .author = "b", .kind = 1, .size = 5}),
                             Filler(200, 0x41)});
  WriteFile(file);
  Rig rig(Settings());
  Bytes copy;
  articles::ArticleEntry beyond;
  // Set to a value that the records do not use, so the 0 expected below must have come from
  // Entry(2) and not from the variable's start value.
  beyond.Kind = 99;
  RunStore(rig, [&] {
    articles::LoadDirectory();
    copy.assign(articles::ArticleDirectory(), articles::ArticleDirectory() + 2 * 84);
    beyond = articles::Entry(2);
  });
  EXPECT_EQ(copy, Bytes(file.begin(), file.begin() + 168));
  EXPECT_TRUE(beyond.Title.Empty()) << "an index past the count reads no record";
  EXPECT_EQ(beyond.Kind, 0);
  EXPECT_EQ(beyond.BodySize, 0u);
}

TEST_F(ArticlesStore, AnEmptyDirectoryAllocatesNothingAndFindsNothing) {
  WriteFile({});
  Rig rig(Settings());
  RunStore(rig, [&] {
    articles::LoadDirectory();
    EXPECT_EQ(articles::ArticleDirectory(), nullptr);
    // An empty search text can match an entry with an empty title, as the search test shows, so it
    // must be tried here too: without entries it still gives -1.
    EXPECT_EQ(articles::FindArticle(""), -1);
    EXPECT_EQ(articles::FindArticle("NEWS"), -1);
    // Freeing when nothing was allocated must be harmless, because the exit handler frees the
    // directory whatever was loaded.
    articles::FreeDirectory();
    EXPECT_EQ(pc::HeapUsed(), 0u);
  });
  EXPECT_EQ(rig.m().Result().errorCode, 0);
}

TEST_F(ArticlesStore, ALowerCaseFileNameIsFound) {
  for (const char* name : {"articles.dat", "Articles.Dat"}) {
    // A fresh folder for each spelling, so that the file written for the first name cannot be
    // found in place of the second.
    TempDir dir;
    WriteBytes(dir.path() / name, TaggedRecords(3));
    pc::MachineSettings s;
    s.dir = dir.path();
    Rig rig(s);
    int count = -1;
    RunStore(rig, [&] {
      articles::LoadDirectory();
      count = articles::ArticleCount();
    });
    EXPECT_EQ(rig.m().Result().errorCode, 0) << name;
    EXPECT_EQ(count, 3) << name;
  }
}

// --- The file that cannot be opened -----------------------------------------------------------

void ExpectMissingFileEnd(Rig& rig, const pc::ProgramResult& r, int exitHandlerRuns,
                          const std::string& what) {
  // The missing file is a normal end and not a run-time error: the program has ended, both codes
  // are 0 and the exit handler has run exactly once.
  EXPECT_TRUE(r.ended) << what;
  EXPECT_EQ(r.exitCode, 0) << what;
  EXPECT_EQ(r.errorCode, 0) << what;
  EXPECT_EQ(exitHandlerRuns, 1) << what;
  std::string row1 = "error, articles.dat not found.";
  // RowText gives all 80 columns, so the expected text is filled up with blanks.
  row1.resize(80, ' ');
  EXPECT_EQ(rig.RowText(1), row1) << what;
  // The DOS prompt lines stood on rows 2 and 4: mode 3 cleared them.
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(rig.RowText(row), std::string(80, ' ')) << what << ", row " << row;
  }
  EXPECT_EQ(rig.Attr(1, 1), 0x07) << what;
  // The BIOS data area counts the cursor from 0, so column 0 and row 1 mean the first column of
  // the second screen row, just below the message.
  EXPECT_EQ(rig.m().Bda()[0x50], 0) << what << ": cursor column";
  EXPECT_EQ(rig.m().Bda()[0x51], 1) << what << ": cursor row";
  // RunToMissingFile switches the cursor off before the load, so a visible cursor shows that it
  // was brought back on the way out.
  EXPECT_TRUE(rig.m().CrtcModel().CursorVisible()) << what;
}

// The exit procedure is a plain function and can capture nothing, so its count lives here and
// RunToMissingFile resets it for each run.
int g_exitRuns = 0;
void CountExit() {
  ++g_exitRuns;
}

pc::ProgramResult RunToMissingFile(Rig& rig, bool& returned) {
  g_exitRuns = 0;
  returned = false;
  return rig.Run([&] {
    articles::InitArticles();
    pc::ConsoleInit();
    pc::SetExitProc(CountExit);
    // Copies the state in which the shell could leave the screen, with a hidden cursor, so that
    // the check for a visible one means something.
    console::CursorOff();
    articles::LoadDirectory();
    returned = true;
  });
}

TEST_F(ArticlesStore, EveryFailedFirstOpenTellsTheReaderAndEndsWithExitCode0) {
  // `prepare` may change the temporary folder and returns the path that the machine takes as its
  // current folder.
  struct Case {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
  };
  const Case cases[] = {
      {"no file", [](const std::filesystem::path& d) { return d; }},
      {"a folder named ARTICLES.DAT",
       [](const std::filesystem::path& d) {
         // The name exists but belongs to a folder, so finding the name is not enough; opening it
         // has to fail in the same way as a missing file.
         std::filesystem::create_directory(d / "ARTICLES.DAT");
         return d;
       }},
      {"the current folder is missing", [](const std::filesystem::path& d) { return d / "gone"; }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    pc::MachineSettings s;
    s.dir = c.prepare(dir.path());
    Rig rig(s);
    // Starts as true and is cleared by RunToMissingFile, so a false value afterwards shows that
    // the helper ran and LoadDirectory did not return.
    bool returned = true;
    const pc::ProgramResult r = RunToMissingFile(rig, returned);
    EXPECT_FALSE(returned) << c.name;
    ExpectMissingFileEnd(rig, r, g_exitRuns, c.name);
  }
}

TEST_F(ArticlesStore, AnUnreadableFileTakesTheMissingFilePath) {
  // Root can read a file whatever its permissions, so the open would succeed and the test would
  // fail for no fault of the store.
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not stop reads for root";
  WriteFile(TaggedRecords(2));
  std::filesystem::permissions(dir_.path() / articles::kFileName, std::filesystem::perms::none);
  Rig rig(Settings());
  bool returned = true;
  const pc::ProgramResult r = RunToMissingFile(rig, returned);
  EXPECT_FALSE(returned);
  ExpectMissingFileEnd(rig, r, g_exitRuns, "chmod 000");
}

TEST_F(ArticlesStore, OnlyTheFirstOpenReportsItsFailure) {
  WriteFile(Concat({RecordBytes({.title = "a", .offset = 84, .size = 160}), Filler(160)}));
  Rig rig(Settings());
  bool returned = false;
  // Neither an index nor the -1 of a failed search, so a search that did not run cannot pass for
  // one that did.
  int16_t found = -2;
  const pc::ProgramResult r = RunStore(rig, [&] {
    articles::LoadDirectory();
    // The file goes away between the two opens. LoadDirectory has closed its part of the work in
    // memory, while LoadBody needs the file again and must end with the plain file error instead
    // of the message for the reader.
    std::filesystem::remove(dir_.path() / articles::kFileName);
    found = articles::FindArticle("A");
    articles::LoadBody(0);
    returned = true;
  });
  EXPECT_EQ(found, 0) << "the search reads the directory in memory, not the file";
  EXPECT_FALSE(returned);
  EXPECT_EQ(r.errorCode, pc::kErrFileNotFound);
  EXPECT_EQ(r.exitCode, pc::kErrFileNotFound);
  EXPECT_EQ(rig.RowText(1).find("error, articles.dat"), std::string::npos);
}

// --- The search ---------------------------------------------------------------------------------

TEST_F(ArticlesStore, FindArticleMatchesTitlesIgnoringTheCaseOfLettersOnly) {
  // The strings with \x82 are written in two pieces because a hex escape takes in every hex digit
  // that follows, so a 1 directly behind it would become part of the escape.
  WriteFile(Concat({
      RecordBytes({.title = "Hello World", .kind = 1}),  // 0
      RecordBytes({.title = "HELLO WORLD", .kind = 1}),  // 1
      RecordBytes({.title = "", .kind = 3}),             // 2
      RecordBytes({.title = "NEWS", .kind = 2}),         // 3
      RecordBytes({.title = "pic\x82"
                            "1",
                   .kind = 0}),                                         // 4: a byte above 127
      RecordBytes({.title = "logo_1", .kind = 255}),                    // 5
      RecordBytes({.title = std::string(30, 'z'), .titleLength = 31}),  // 6: cut to 30
      RecordBytes({.title = "Hello World", .kind = 3}),                 // 7
  }));
  struct Case {
    std::string search;
    int16_t index;
  };
  // Three entries carry the same title in some letter case, and the lowest index wins. Blanks
  // count and a prefix is no match. 0xA2 differs from 0x82 by 0x20, the distance between upper and
  // lower case in ASCII, so folding by that bit alone would wrongly match it.
  const Case cases[] = {
      {"Hello World", 0},
      {"HELLO WORLD", 0},
      {"hello world", 0},
      {"hElLo wOrLd", 0},
      {"Hello World ", -1},
      {" Hello World", -1},
      {"Hello", -1},
      {"", 2},
      {"news", 3},
      {"PIC\x82"
       "1",
       4},
      {"pic\xA2"
       "1",
       -1},  // not a letter a-z: no case to ignore
      {"LOGO_1", 5},
      {"logo-1", -1},
      {std::string(30, 'Z'), 6},
      {std::string(31, 'z'), -1},
      {std::string(255, 'z'), -1},
      {"absent", -1},
  };
  Rig rig(Settings());
  RunStore(rig, [&] {
    articles::LoadDirectory();
    for (const Case& c : cases) {
      // The search text is kept in a variable so that it can be compared again after the call.
      const console::ShortStr search(c.search);
      EXPECT_EQ(articles::FindArticle(search), c.index) << "'" << c.search << "'";
      EXPECT_EQ(search.Str(), c.search) << "the caller's string is not changed";
    }
  });
  EXPECT_EQ(rig.m().Result().errorCode, 0);
}

TEST_F(ArticlesStore, TheLastOf255EntriesIsFound) {
  WriteFile(Concat({TaggedRecords(255), Filler(84)}));
  Rig rig(Settings());
  int16_t last = -2, beyond = -2;
  bool block = false;
  RunStore(rig, [&] {
    articles::LoadDirectory();
    // 255 entries of 84 bytes make 21420.
    block = rig.m().ProgramHeap().Contains(articles::ArticleDirectory(), 21420);
    last = articles::FindArticle("e254");
    // "E255" would be the title of a 256th entry; the file has a blank record in that place, so
    // the search must end with -1.
    beyond = articles::FindArticle("E255");
  });
  EXPECT_TRUE(block);
  EXPECT_EQ(last, 254);
  EXPECT_EQ(beyond, -1);
}

// --- Bodies -----------------------------------------------------------------------------------

TEST_F(ArticlesStore, LoadBodyReadsTheLowerSixteenBitsOfTheSizeAtTheFullOffset) {
  struct Case {
    uint32_t size;
    uint32_t loaded;
    uint16_t lines;
  };
  const Case cases[] = {
      {0, 0, 0},           {159, 159, 0}, {161, 161, 1},         {3999, 3999, 24},
      {65535, 65535, 409}, {65536, 0, 0}, {65536 + 481, 481, 3},
  };
  for (const Case& c : cases) {
    // The body stands 70,000 bytes into the file, beyond what 16 bits of offset reach, with
    // a distinct byte at every position.
    const uint32_t offset = 70000;
    Bytes body(c.loaded);
    // Multiplying by 7 alone would repeat every 256 bytes. The second term breaks that period, so
    // a body read 256 bytes too early or too late differs everywhere.
    for (uint32_t i = 0; i < c.loaded; ++i) body[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // Zeros fill the gap. An offset cut to 16 bits would give 70000 - 65536 = 4464 and read those
    // zeros instead of the body.
    WriteFile(Concat({RecordBytes({.title = "x", .offset = offset, .size = c.size}),
                      Filler(offset - 84, 0x00), body}));
    Rig rig(Settings());
    Bytes loaded;
    // The start values of 1 are wrong for the results they wait for, so a run that ends early
    // cannot pass by accident where 0 is expected.
    uint32_t size = 1, heapWhileLoaded = 0, heapAfter = 1;
    uint16_t lines = 0;
    bool nullBody = false;
    const pc::ProgramResult r = RunStore(rig, [&] {
      articles::LoadDirectory();
      articles::LoadBody(0);
      size = articles::ArticleBodySize();
      nullBody = articles::ArticleBody() == nullptr;
      // A size whose lower sixteen bits are 0, such as 65536, gives no block, so there is nothing
      // to copy and `loaded` stays empty like `body`.
      if (!nullBody) loaded.assign(articles::ArticleBody(), articles::ArticleBody() + size);
      lines = articles::BodyLineCount(0);
      heapWhileLoaded = pc::HeapUsed();
      articles::FreeBody(0);
      heapAfter = pc::HeapUsed();
      EXPECT_EQ(articles::ArticleBody(), nullptr);
      EXPECT_EQ(articles::ArticleBodySize(), 0u);
    });
    EXPECT_EQ(r.errorCode, 0) << c.size;
    EXPECT_EQ(size, c.loaded) << c.size;
    EXPECT_EQ(nullBody, c.loaded == 0) << c.size;
    EXPECT_EQ(loaded, body) << c.size;
    EXPECT_EQ(lines, c.lines) << c.size;
    // The heap hands out multiples of 8 bytes: the 84-byte directory takes 88, and a body of 161
    // takes 168, which makes 256 in use together.
    EXPECT_EQ(heapWhileLoaded, 88u + (c.loaded + 7) / 8 * 8) << c.size;
    EXPECT_EQ(heapAfter, 88u) << c.size << ": only the directory stays";
  }
}

TEST_F(ArticlesStore, BodiesInAnyOrderAndEveryOpenClosedAgain) {
  // Two bodies stored in the opposite order of their entries, loaded more times than the
  // run time has file handles.
  const Bytes first = testing_support::NumberedBody(3);
  const Bytes second = testing_support::NumberedBody(2, 0x1E);
  // The directory ends at byte 168. The second entry's 320 bytes come first and the first entry's
  // 480 start at 488, so reading bodies in directory order without using the offset would fail.
  WriteFile(Concat({RecordBytes({.title = "first", .offset = 168 + 320, .size = 480}),
                    RecordBytes({.title = "second", .offset = 168, .size = 320}), second, first}));
  Rig rig(Settings());
  int good = 0;
  const pc::ProgramResult r = RunStore(rig, [&] {
    articles::LoadDirectory();
    for (int round = 0; round < 20; ++round) {
      // Rounds alternate between the two entries, so each load must replace what the other one
      // left. A load that kept its file open would run out of handles before round 20.
      const uint8_t index = static_cast<uint8_t>(round % 2);
      const Bytes& want = index == 0 ? first : second;
      articles::LoadBody(index);
      if (Bytes(articles::ArticleBody(), articles::ArticleBody() + articles::ArticleBodySize()) ==
          want) {
        ++good;
      }
      articles::FreeBody(index);
    }
  });
  EXPECT_EQ(r.errorCode, 0);
  EXPECT_EQ(good, 20);
}

TEST_F(ArticlesStore, ABodyRunningPastTheEndIsError100) {
  struct Case {
    const char* name;
    uint32_t offset, size;
  };
  // The file is 84 + 320 = 404 bytes long.
  const Case cases[] = {
      {"one byte too long", 84, 321},
      {"starts inside, ends outside", 300, 160},
      {"starts at the end", 404, 1},
      {"starts far beyond the end", 0xFFFFFF00u, 160},
  };
  for (const Case& c : cases) {
    WriteFile(
        Concat({RecordBytes({.title = "x", .offset = c.offset, .size = c.size}), Filler(320)}));
    Rig rig(Settings());
    bool returned = false;
    const pc::ProgramResult r = RunStore(rig, [&] {
      articles::LoadDirectory();
      articles::LoadBody(0);
      returned = true;
    });
    EXPECT_FALSE(returned) << c.name;
    EXPECT_EQ(r.errorCode, pc::kErrReadPastEnd) << c.name;
    EXPECT_EQ(r.exitCode, pc::kErrReadPastEnd) << c.name;
  }
}

TEST_F(ArticlesStore, AFreeWithAnotherEntrysSizeIsError204) {
  // Both entries point at the same bytes but with different sizes. Loading entry 0 takes a block
  // of 320 bytes, and freeing through entry 1 gives back 160, which the heap refuses.
  WriteFile(Concat({RecordBytes({.title = "a", .offset = 168, .size = 320}),
                    RecordBytes({.title = "b", .offset = 168, .size = 160}), Filler(320)}));
  Rig rig(Settings());
  const pc::ProgramResult r = RunStore(rig, [&] {
    articles::LoadDirectory();
    articles::LoadBody(0);
    articles::FreeBody(1);
  });
  EXPECT_EQ(r.errorCode, pc::kErrInvalidPointer);
}

// --- The heap ---------------------------------------------------------------------------------

int g_freedAtExit = 0;
// The count is raised after the free, so it also shows that FreeDirectory returned instead of
// raising an error of its own within the exit handler.
void FreeDirectoryAtExit() {
  articles::FreeDirectory();
  ++g_freedAtExit;
}

TEST_F(ArticlesStore, AHeapTooSmallIsError203AndTheExitHandlerStillFreesSafely) {
  struct Case {
    const char* name;
    uint32_t heap;
    bool loadBody;
  };
  // 2000 bytes cannot hold the directory's 2520. 4000 can, but not the 5720 needed with the body.
  // In the first case the handler runs without a directory, in the second with one.
  const Case cases[] = {
      {"no room for the directory", 2000, false},
      {"no room for the body", 4000, true},
  };
  for (const Case& c : cases) {
    // 30 entries take 2,520 bytes; entry 0's body takes 3,200 more.
    Bytes file = TaggedRecords(30);
    // Entry 0 is replaced by one whose body starts at 2520, directly behind the 30 records.
    const Bytes first = RecordBytes({.title = "E0", .offset = 30 * 84, .size = 3200});
    std::copy(first.begin(), first.end(), file.begin());
    WriteFile(Concat({file, Filler(3200)}));
    Rig rig(Settings(c.heap));
    g_freedAtExit = 0;
    bool returned = false;
    const pc::ProgramResult r = rig.Run([&] {
      articles::InitArticles();
      pc::SetExitProc(FreeDirectoryAtExit);
      articles::LoadDirectory();
      if (c.loadBody) articles::LoadBody(0);
      returned = true;
    });
    EXPECT_FALSE(returned) << c.name;
    EXPECT_EQ(r.errorCode, pc::kErrHeapOverflow) << c.name;
    EXPECT_EQ(r.exitCode, pc::kErrHeapOverflow) << c.name;
    EXPECT_EQ(g_freedAtExit, 1) << c.name;
  }
}

TEST_F(ArticlesStore, FreeDirectoryTwiceFreesOnce) {
  WriteFile(TaggedRecords(2));
  Rig rig(Settings());
  const pc::ProgramResult r = RunStore(rig, [&] {
    articles::LoadDirectory();
    articles::FreeDirectory();
    articles::FreeDirectory();
    // The count stays at 2 after the free, so the search cannot rely on it alone and must notice
    // that the directory is gone.
    EXPECT_EQ(articles::FindArticle("E0"), -1) << "no directory is searched once it is freed";
  });
  EXPECT_EQ(r.errorCode, 0);
}

TEST_F(ArticlesStore, InitArticlesForgetsTheLastRun) {
  WriteFile(TaggedRecords(4));
  {
    // This run ends without freeing its directory. The store's state belongs to the module and not
    // to the machine, so the count and the pointer outlive this rig, and the pointer then refers
    // to a heap that no longer exists.
    Rig rig(Settings());
    RunStore(rig, [] { articles::LoadDirectory(); });
  }
  Rig rig(Settings());
  int count = -1;
  // A start value that is not null and is never read through, so the nullptr expected below must
  // come from ArticleDirectory.
  const uint8_t* directory = reinterpret_cast<const uint8_t*>(1);
  rig.Run([&] {
    articles::InitArticles();
    count = articles::ArticleCount();
    directory = articles::ArticleDirectory();
  });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(directory, nullptr);
}

}  // namespace
