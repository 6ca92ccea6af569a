// The kit's file reading: regular files are read whole or by their start, anything else is
// refused with its name and at once, and every subcommand that reads a file goes through it.
// The subcommands run as real processes under `timeout`, so a read that would hang or run on
// until memory is gone fails the test instead of stalling it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "tests/support/issue_builder.h"
#include "tools/import/art.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ran {
  int exit = -1;
  std::string err;
};

// `movrakit ARGS` in `dir`, ended after 20 seconds (exit 124) if it has not finished by then.
Ran Kit(const fs::path& dir, const std::vector<std::string>& args) {
  std::string command =
      "cd " + Quote(dir.string()) + " && timeout 20 " + Quote(MOVRA_BINARY_DIR "/tools/movrakit");
  for (const std::string& a : args) command += " " + Quote(a);
  command += " </dev/null >/dev/null 2>" + Quote((dir / ".stderr").string());
  const int status = std::system(command.c_str());
  Ran r;
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = Slurp(dir / ".stderr");
  return r;
}

// A folder with the hostile names: a FIFO, the zero device under source names, a sparse file
// larger than the kit reads, and a manifest naming each as a source.
class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& d = dir_.path();
    ASSERT_EQ(mkfifo((d / "fifo.bin").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", d / "zero.bin");
    fs::create_symlink("/dev/zero", d / "zero.ans");
    fs::copy_file(fs::path(MOVRA_TEST_FILES) / "tall.ans", d / "tall.ans");
    Write(d / "huge.bin", "");
    fs::resize_file(d / "huge.bin", files::kMaxFileSize + 160);
    for (const char* source : {"fifo.bin", "zero.bin", "tall.ans", "huge.bin"}) {
      Write(d / (std::string(source) + ".toml"),
            std::string("[[entry]]\ntitle = \"NEWS\"\nauthor = \"us\"\nkind = \"news\"\n") +
                "source = \"" + source + "\"\n");
    }
  }
  const fs::path& Dir() const { return dir_.path(); }

 private:
  testing_support::TempDir dir_;
};

TEST(ReadFile, ReadsARegularFileWholeAndItsStartAlone) {
  testing_support::TempDir dir;
  const std::string text = "0123456789";
  Write(dir.path() / "ten", text);
  Write(dir.path() / "empty", "");
  std::string error;
  const auto whole = files::ReadFile(dir.path() / "ten", error);
  ASSERT_TRUE(whole) << error;
  EXPECT_EQ(std::string(whole->begin(), whole->end()), text);
  const auto empty = files::ReadFile(dir.path() / "empty", error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->empty());

  struct HeadCase {
    size_t count;
    std::string bytes;
  };
  for (const HeadCase& c : std::vector<HeadCase>{{4, "0123"}, {10, text}, {50, text}, {0, ""}}) {
    const auto head = files::ReadFileHead(dir.path() / "ten", c.count, error);
    ASSERT_TRUE(head) << error;
    EXPECT_EQ(std::string(head->bytes.begin(), head->bytes.end()), c.bytes) << c.count;
    EXPECT_EQ(head->size, text.size());
  }
  // The bound is the caller's: a file of exactly the bound is read, one byte more is not.
  EXPECT_TRUE(files::ReadFile(dir.path() / "ten", error, 10));
  EXPECT_FALSE(files::ReadFile(dir.path() / "ten", error, 9));
  EXPECT_NE(error.find("ten is 10 bytes, more than the 9 bytes the kit reads"), std::string::npos)
      << error;
}

TEST_F(HostileFiles, ReadFileRefusesWhatIsNotARegularFileOfBoundedSizeNamingIt) {
  struct Case {
    fs::path path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Dir() / "fifo.bin", "fifo.bin is a FIFO, not a regular file"},
      {Dir() / "zero.bin", "zero.bin is a character device, not a regular file"},
      {Dir(), " is a folder, not a regular file"},
      {Dir() / "missing.bin",
       "cannot read " + (Dir() / "missing.bin").string() + ": No such file or directory"},
      {Dir() / "huge.bin", "huge.bin is 67109024 bytes, more than the 64 MiB the kit reads"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(files::ReadFile(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    if (c.path.filename() != "huge.bin") {
      EXPECT_FALSE(files::ReadFileHead(c.path, 84, error)) << c.path;
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_FALSE(files::OpenFile::Open(c.path, error)) << c.path;
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  // The start of a large file is read without the rest.
  std::string error;
  const auto head = files::ReadFileHead(Dir() / "huge.bin", 84, error);
  ASSERT_TRUE(head) << error;
  EXPECT_EQ(head->bytes.size(), 84u);
  EXPECT_EQ(head->size, files::kMaxFileSize + 160);

  // Kept open, a file of any size is read in pieces, and a piece past its end is refused with
  // the file's name.
  const std::optional<files::OpenFile> open = files::OpenFile::Open(Dir() / "huge.bin", error);
  ASSERT_TRUE(open) << error;
  EXPECT_EQ(open->Size(), files::kMaxFileSize + 160);
  std::vector<uint8_t> piece(100);
  EXPECT_TRUE(open->ReadAt(files::kMaxFileSize, piece, error)) << error;
  EXPECT_FALSE(open->ReadAt(files::kMaxFileSize + 100, piece, error));
  EXPECT_NE(error.find("cannot read " + (Dir() / "huge.bin").string() + ": it ends at byte"),
            std::string::npos)
      << error;
}

TEST_F(HostileFiles, EverySubcommandRefusesThemAtOnceNamingTheFile) {
  const std::string rowLimit = "past the limit of " + std::to_string(importer::kMaxRows) + " rows";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"render", "tall.ans", "-o", "out.png"}, "tall.ans: the art reaches row 25001, " + rowLimit},
      {{"pack", "tall.ans.toml", "-o", "out.dat"},
       "tall.ans: error: entry 0 \"NEWS\": the art reaches row 25001"},
      {{"render", "zero.bin", "-o", "out.png"}, "zero.bin is a character device"},
      {{"render", "zero.ans", "-o", "out.png"}, "zero.ans is a character device"},
      {{"render", "fifo.bin", "-o", "out.png"}, "fifo.bin is a FIFO"},
      {{"render", "huge.bin", "-o", "out.png"}, "more than the 64 MiB the kit reads"},
      {{"render", "/dev/zero", "--entry", "0", "-o", "out.png"}, "/dev/zero is a character"},
      {{"pack", "zero.bin.toml", "-o", "out.dat"}, "zero.bin is a character device"},
      {{"pack", "fifo.bin.toml", "-o", "out.dat"}, "fifo.bin is a FIFO"},
      {{"pack", "huge.bin.toml", "-o", "out.dat"}, "huge.bin is 67109024 bytes"},
      {{"pack", "fifo.bin", "-o", "out.dat"}, "fifo.bin is a FIFO"},
      {{"check", "/dev/zero"}, "/dev/zero is a character device"},
      {{"check", "fifo.bin"}, "fifo.bin is a FIFO"},
      {{"check", "huge.bin"}, "more than the 64 MiB the kit reads"},
      {{"list", "/dev/zero"}, "/dev/zero is a character device"},
      {{"list", "fifo.bin"}, "fifo.bin is a FIFO"},
      {{"extract", "/dev/zero", "--all", "-o", "out"}, "/dev/zero is a character device"},
      {{"extract", "fifo.bin", "--entry", "0"}, "fifo.bin is a FIFO"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Ran r = Kit(Dir(), c.args);
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Dir() / "out.png"));
    EXPECT_FALSE(fs::exists(Dir() / "out.dat"));
  }
}

TEST_F(HostileFiles, ListReadsOnlyTheDirectoryOfAFileTooLargeToReadWhole) {
  // The sparse file's first record is untagged, so its directory is empty; list shows that
  // where check, which needs every byte, refuses the file.
  const Ran listed = Kit(Dir(), {"list", "huge.bin"});
  EXPECT_EQ(listed.exit, 0) << listed.err;
  EXPECT_EQ(Kit(Dir(), {"check", "huge.bin"}).exit, 1);
}

}  // namespace
