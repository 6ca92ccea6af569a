// `movrakit replay` as its users and our own acceptance checks run it: a real process, real
// files, its exit code, what it prints and the JSON it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "shell/images/images.h"
#include "tests/support/issue_builder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An exitCode of -1 is no code a process can return, so it stands for a command that did not exit
// normally and matches none of the expected codes.
struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Reads in binary mode, so that bytes compare unchanged. A file that cannot be opened gives an
// empty string and no error here; Dump then fails in the JSON parser.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test has a folder of its own: issue/ is the program's input, out/ takes the JSON dumps, and
// the script and the captured output lie beside them. Run may be called several times in a test.
// It overwrites the script and the captures but does not itself empty out/, so a dump found there
// may come from an earlier run.
class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests can run in parallel processes
    // without sharing files.
    dir_ = fs::temp_directory_path() /
           ("movra-replay-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A test stopped before TearDown leaves its files behind, and a stale final.json would upset
    // the checks on whether that file exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "issue");
    // The temporary stream creates an empty file and closes it at once. That is enough to keep the
    // missing-issue warning away.
    std::ofstream(dir_ / "issue" / "ARTICLES.DAT", std::ios::binary);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `args` goes into the shell command unquoted, so one string can carry an option and its value.
  // With viaStdin the script argument becomes "-" and the same file is redirected to standard
  // input.
  Outcome Run(const std::string& args, const std::string& script, bool viaStdin = false) {
    // The stream is a temporary, so the script is flushed and closed before the command below
    // starts.
    std::ofstream(dir_ / "script.keys") << script;
    const std::string cmd = std::string(MOVRA_BINARY_DIR) + "/tools/movrakit replay --dir '" +
                            (dir_ / "issue").string() + "' --out '" + (dir_ / "out").string() +
                            "' " + args + " " + (viaStdin ? "- < " : "") + "'" +
                            (dir_ / "script.keys").string() + "' > '" + (dir_ / "stdout").string() +
                            "' 2> '" + (dir_ / "stderr").string() + "'";
    // std::system gives a wait status, not an exit code, so the macros have to take the code out
    // of it.
    const int status = std::system(cmd.c_str());
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Slurp(dir_ / "stdout");
    o.err = Slurp(dir_ / "stderr");
    return o;
  }
  json Dump(const std::string& name) { return json::parse(Slurp(dir_ / "out" / (name + ".json"))); }

  // Forty is a generous bound and not a count of screens. The program must end before the script
  // does, since a script that runs out gives exit code 124.
  static std::string EscapeEverything() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "wait-input\ntap Esc\n";
    return s;
  }
  fs::path dir_;
};

TEST_F(Replay, AWholeRunEndsWithTheClosingLineFirst) {
  const Outcome o = Run("", "# leave every screen\n\n" + EscapeEverything());
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, ">> movra issue number 2\n");
  const json f = Dump("final");
  EXPECT_TRUE(f["ended"].get<bool>());
  EXPECT_EQ(f["exitCode"], 0);
  ASSERT_EQ(f["text"].size(), 25u);
  EXPECT_EQ(f["text"][0].get<std::string>().substr(0, 23), ">> movra issue number 2");
  EXPECT_EQ(f["text"][0].get<std::string>().size(), 80u) << "character 0 shows as a blank";
  // 80 * 25 cells of two bytes, each byte two hex digits: 2000 * 2 * 2 = 8000. In a cell the
  // character comes before the attribute.
  EXPECT_EQ(f["cells"].get<std::string>().size(), 8000u);
  EXPECT_EQ(f["cells"].get<std::string>().substr(0, 4), "3e0e") << "'>' in yellow";
  // 256 colours of three bytes, in hex: 768 * 2 = 1536.
  EXPECT_EQ(f["dac"].get<std::string>().size(), 1536u);
  EXPECT_EQ(f["cursor"]["col"], 1);
  EXPECT_EQ(f["cursor"]["row"], 2);
  EXPECT_TRUE(f["cursorVisible"].get<bool>());
  EXPECT_EQ(f["charHeight"], 16);
  EXPECT_EQ(f["videoMode"], 3);
  EXPECT_EQ(f["heapUsed"], 0);
  // The next test finds rate 2 while the program runs, so 11 here shows that the rate was changed
  // again before the end.
  EXPECT_EQ(f["keyRate"]["delay"], 1);
  EXPECT_EQ(f["keyRate"]["rate"], 11);
  EXPECT_EQ(f["waiting"], "none");
  EXPECT_GT(f["frame"].get<int>(), 256) << "four fades at the least";
  // A frame lasts 404100 / 28322, about 14.27 ms. Multiplying first keeps the fraction until the
  // final truncation: 257 frames give 3666 ms. The product needs 64 bits, as it passes the 32-bit
  // range after 5314 frames.
  EXPECT_EQ(f["ms"].get<int64_t>(), f["frame"].get<int64_t>() * 404100 / 28322);
}

TEST_F(Replay, ScriptRunningOutWhileTheProgramRunsExits124) {
  const Outcome o = Run("", "wait-input\ndump first\nframes 10\ndump later\n", true);
  EXPECT_EQ(o.exitCode, 124);
  const json first = Dump("first");
  EXPECT_FALSE(first["ended"].get<bool>());
  // Null tells a program that is still running from one that ended with code 0.
  EXPECT_TRUE(first["exitCode"].is_null());
  EXPECT_NE(first["waiting"], "none") << "it was waiting for input";
  EXPECT_EQ(first["keyRate"]["rate"], 2) << "the fast rate is set at start-up";
  EXPECT_EQ(first["cursorVisible"], false);
  EXPECT_EQ(first["heapUsed"], 4000) << "slot 0 holds the DOS screen";
  // Only the `frames 10` line lies between the two dumps, so the difference also shows that
  // dumping takes no display time.
  EXPECT_EQ(Dump("later")["frame"].get<int>() - first["frame"].get<int>(), 10);
  EXPECT_TRUE(fs::exists(dir_ / "out" / "final.json"));
}

TEST_F(Replay, BadLinesAreNamedAndNothingRuns) {
  struct Case {
    std::string script;
    std::string mentions;
  };
  // The blank line counts, which makes the bad line number 3. The valid wait-input before it shows
  // that the whole script is read before the program starts.
  const Case cases[] = {{"wait-input\n\njump Down\n", "line 3"},
                        {"tap Dwn\n", "Dwn"},
                        {"frames -1\n", "line 1"},
                        {"frames\n", "line 1"},
                        {"dump ../x\n", "line 1"},
                        {"wait-input now\n", "line 1"}};
  for (const Case& c : cases) {
    const Outcome o = Run("", c.script);
    EXPECT_EQ(o.exitCode, 1) << c.script;
    EXPECT_NE(o.err.find(c.mentions), std::string::npos) << c.script << " -> " << o.err;
    // A run writes final.json even when its script runs out, so its absence shows that nothing
    // ran. This holds because out/ did not exist at the start and no earlier case may have created
    // the file.
    EXPECT_FALSE(fs::exists(dir_ / "out" / "final.json")) << c.script;
  }
}

TEST_F(Replay, AFolderWithoutAnIssueIsAWarning) {
  EXPECT_EQ(Run("", "wait-input\n").err.find("warning"), std::string::npos)
      << "not for an empty file, only for none";
  fs::remove(dir_ / "issue" / "ARTICLES.DAT");
  const Outcome o = Run("", "wait-input\n");
  EXPECT_EQ(o.exitCode, 0) << "the program ends down its missing-file path";
  // Only the first line of the error output is compared. Without a line end, npos + 1 wraps to 0
  // and the empty string fails the comparison.
  EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1),
            "movrakit replay: warning: no ARTICLES.DAT in " + (dir_ / "issue").string() +
                ": the program will end at once with its \"not found\" line\n");
}

TEST_F(Replay, OptionsAreChecked) {
  // A bad option gives 2, where a bad script gives 1. The refused options come with an empty
  // script, but the accepted one below needs the Esc presses to reach a normal end.
  EXPECT_EQ(Run("--boot-mode 7", "").exitCode, 2);
  EXPECT_EQ(Run("--heap 100001", "").exitCode, 2);
  EXPECT_EQ(Run("--heap lots", "").exitCode, 2);
  EXPECT_EQ(Run("--boot-mode 19", EscapeEverything()).exitCode, 0) << "a graphics mode at start";
}

TEST_F(Replay, ARunTimeErrorIsReportedUnderTheClosingLine) {
  // Saving the DOS screen takes 4000 bytes, so a heap of 1000 cannot hold it. Error 203 is Turbo
  // Pascal's heap overflow, and its number becomes the exit code.
  const Outcome o = Run("--heap 1000", EscapeEverything());
  EXPECT_EQ(o.exitCode, 203);
  std::istringstream lines(o.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(first, ">> movra issue number 2");
  EXPECT_EQ(second.substr(0, 21), "Runtime error 203 at ");
  // The prefix has 21 characters, which leaves 10 for an address of the form SSSS:OOOO and a full
  // stop.
  EXPECT_EQ(second.size(), 31u);
}

// The cells of a dump, as bytes.
std::vector<uint8_t> Cells(const json& dump) {
  const std::string hex = dump["cells"];
  std::vector<uint8_t> out;
  // Two hex digits make a byte: "3e0e" becomes 0x3E, 0x0E. An odd digit at the end would be
  // dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The 25 rows of an image from `firstRow` on, counted from 1, at 160 bytes a row. The image must
// reach row firstRow + 24: row 51 starts at byte 8000, so that call reads up to row 75.
std::vector<uint8_t> ImageRows(const images::BuiltInImage& image, int firstRow) {
  const uint8_t* from = image.bytes + (firstRow - 1) * 160;
  return std::vector<uint8_t>(from, from + 4000);
}

// A whole run on a small issue, stopped at each screen: the intro picture, the main menu with
// its first item lit, the end scroller on its first and last page, and the closing line; the
// heap holds the directory and the saved DOS screen throughout, plus the menu while it runs.
TEST_F(Replay, AWholeRunShowsEveryScreenOfTheFrame) {
  testing_support::WriteIssue(dir_ / "issue",
                              {{"NEWS", "vok", 0, testing_support::NumberedBody(30)},
                               {"An article", "qx", 1, testing_support::NumberedBody(40)},
                               {"A review", "qx", 3, testing_support::NumberedBody(25)}});
  const std::string script =
      "wait-input\ndump intro\ntap Enter\nframes 3\n"
      "wait-input\ndump menu\ntap Esc\nframes 3\n"
      "wait-input\ndump end\ntap PgDn\ntap PgDn\ntap PgDn\nwait-input\ndump end-last\n"
      "tap Esc\nwait-input\n";
  const Outcome o = Run("", script);
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, ">> movra issue number 2\n");
  // Three directory entries of 84 bytes make 252, rounded up to 256; with the saved screen that is
  // 4256.
  const uint32_t steady = 3 * 84 + 4 /* 8-byte granules */ + 4000;

  const json intro = Dump("intro");
  EXPECT_EQ(Cells(intro), ImageRows(images::IntroImage, 1));
  EXPECT_EQ(intro["waiting"], "port");
  EXPECT_EQ(intro["heapUsed"], steady);

  const json menu = Dump("menu");
  EXPECT_EQ(menu["waiting"], "key");
  // The menu's 5 * 75 = 375 bytes are rounded up to 376 in the same way.
  EXPECT_EQ(menu["heapUsed"], steady + 376) << "five items of 75 bytes";
  std::vector<uint8_t> expected = ImageRows(images::MainMenuImage, 1);
  const char* items[] = {"INTROsucKTI0N", " smaRTICLES! ", " revSN00ZE!& ", " c0NgraTS!!@ ",
                         " ch3CK 0ut!# "};
  for (int i = 0; i < 5; ++i) {
    for (int c = 0; c < 13; ++c) {
      // The items start at column 8 of row 9, so the first character of item 1 is at byte 8 * 160
      // + 7 * 2 = 1294.
      const size_t at = (8 + i) * 160 + (7 + c) * 2;
      expected[at] = static_cast<uint8_t>(items[i][c]);
      expected[at + 1] = i == 0 ? 0x4F : 0x0F;
    }
  }
  EXPECT_EQ(Cells(menu), expected) << "item 1 lit, the others normal, the rest the background";

  EXPECT_EQ(Cells(Dump("end")), ImageRows(images::EndImage, 1));
  EXPECT_EQ(Cells(Dump("end-last")), ImageRows(images::EndImage, 51)) << "PgDn: 1, 26, 51, 51";
  EXPECT_EQ(Dump("final")["heapUsed"], 0);
}

// What drawing the display needs besides the first 25 rows, in the middle of the squeeze at
// the end of an article: the whole buffer, where the squeeze has filled the 8000 cells below
// the screen with grey blanks and left the rest alone; the CRTC's start address and cursor;
// the palette map; and the frame that shows this state next.
TEST_F(Replay, ADumpCarriesTheWholeDisplay) {
  testing_support::WriteIssue(dir_ / "issue",
                              {{"NEWS", "vok", 0, testing_support::NumberedBody(30)},
                               {"An article", "qx", 1, testing_support::NumberedBody(40)}});
  std::string script =
      "wait-input\ntap Enter\nwait-input\ntap Down\nwait-input\ntap Enter\nwait-input\n"
      "tap Enter\nwait-input\ntap Esc\n";
  // The squeeze lowers the character height by one line a frame, so a dump after each of 16 frames
  // catches height 4 without the script having to know the exact frame.
  for (int i = 0; i < 16; ++i) script += "frames 1\ndump s" + std::to_string(i) + "\n";
  ASSERT_EQ(Run("", script).exitCode, 124);
  json squeeze;
  for (int i = 0; i < 16 && squeeze.is_null(); ++i) {
    const json d = Dump("s" + std::to_string(i));
    if (d["charHeight"] == 4) squeeze = d;
  }
  ASSERT_FALSE(squeeze.is_null()) << "no dump at character height 4";
  const std::string buffer = squeeze["buffer"];
  ASSERT_EQ(buffer.size(), 65536u);
  EXPECT_EQ(buffer.substr(0, 8000), squeeze["cells"].get<std::string>());
  std::string blanks;
  for (int i = 0; i < 8000; ++i) blanks += "2007";
  // Offsets here count hex digits, four to a cell: 8000 is byte 4000, where row 26 starts, and
  // 32000 digits are 100 rows of 80 cells.
  EXPECT_EQ(buffer.substr(8000, 32000), blanks) << "rows 26 to 125";
  EXPECT_EQ(squeeze["startAddress"], 0);
  EXPECT_EQ(squeeze["paletteMap"], "000102030405140738393a3b3c3d3e3f");
  EXPECT_EQ(squeeze["blinkEnabled"], true);
  EXPECT_EQ(squeeze["displayFrame"].get<int64_t>(), squeeze["frame"].get<int64_t>() + 1);
  const json& cursor = squeeze["crtcCursor"];
  // The CRTC's cursor is where the last BIOS call put it; the program writes the BIOS's
  // position bytes alone when it clears the screen, so the two may differ.
  EXPECT_LT(cursor["location"].get<int>(), 2000);
  // Bit 5 of the CRTC's cursor start register switches the cursor off, so it must be the opposite
  // of cursorVisible.
  EXPECT_EQ(cursor["start"].get<int>() & 0x20, squeeze["cursorVisible"] ? 0 : 0x20);
  EXPECT_TRUE(cursor["end"].is_number_integer());
}

}  // namespace
