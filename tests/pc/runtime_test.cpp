// The run time: program end and the exit procedure, the break key, the console, record
// files with DOS error codes, and the guarded heap.
#include "console/pc/runtime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "console/pc/bios.h"
#include "console/pc/io.h"
#include "console/pc/keys.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;
namespace fs = std::filesystem;

// Exit procedures are plain function pointers and cannot capture, so they report through this
// counter. A test that reads it sets it to 0 before the run.
int g_exitCalls = 0;
void CountingExit() {
  ++g_exitCalls;
}
// Counts before it fails, so a second call would show as 2 even though neither call returns
// normally.
void FailingExit() {
  ++g_exitCalls;
  pc::RunError(pc::kErrHeapOverflow);
}

// Halt sets the exit code alone and leaves the error code 0, while a run-time error sets both to
// its number. GetMem of 200,000 bytes is more than the default heap can give and ends as 203.
TEST(ProgramEnd, ExitProcedureRunsExactlyOnceOnEveryKindOfEnd) {
  struct Case {
    const char* what;
    void (*body)();
    int exitCode;
    int errorCode;
  };
  const Case cases[] = {
      {"normal return", [] {}, 0, 0},
      {"halt", [] { pc::Halt(3); }, 3, 0},
      {"run-time error", [] { pc::RunError(100); }, 100, 100},
      {"heap exhausted", [] { pc::GetMem(200'000); }, 203, 203},
  };
  for (const Case& c : cases) {
    Rig rig;
    g_exitCalls = 0;
    const pc::ProgramResult& r = rig.Run([&] {
      pc::SetExitProc(CountingExit);
      c.body();
    });
    EXPECT_TRUE(r.ended) << c.what;
    EXPECT_EQ(g_exitCalls, 1) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.errorCode, c.errorCode) << c.what;
  }
}

// The body asks for exit code 0, so the 203 can only come from the failing exit procedure: a later
// error replaces the code already set. The count of 1 shows that the procedure is no longer
// installed by the time its own error is handled.
TEST(ProgramEnd, AFailureInsideTheExitProcedureDoesNotCallItAgain) {
  Rig rig;
  g_exitCalls = 0;
  const pc::ProgramResult& r = rig.Run([] {
    pc::SetExitProc(FailingExit);
    pc::Halt(0);
  });
  EXPECT_EQ(g_exitCalls, 1);
  EXPECT_EQ(r.exitCode, 203);
}

TEST(ProgramEnd, ReportNamesTheErrorAndAPlacePerCallSite) {
  Rig rig;
  const pc::ProgramResult& r = rig.Run([] {
    // Puts the cursor at the top left, so that the report lands on the row RowText(1) reads.
    pc::GotoXY(1, 1);
    pc::RunError(204);
  });
  // The digits of the place vary with the call site, so only the length, the fixed 21-character
  // start and the final full stop are compared. The check must stop the test on failure, since
  // back() needs a non-empty string.
  ASSERT_EQ(r.report.size(), std::string("Runtime error 204 at 0000:0000.").size());
  EXPECT_EQ(r.report.substr(0, 21), "Runtime error 204 at ");
  EXPECT_EQ(r.report.back(), '.');
  EXPECT_EQ(rig.RowText(1).substr(0, r.report.size()), r.report) << "written on the screen";
  const uint32_t here = pc::PlaceOf(std::source_location::current());
  const uint32_t there = pc::PlaceOf(std::source_location::current());
  EXPECT_NE(here, there);
}

TEST(Break, ActedOnAtTheNextConsoleOutput) {
  Rig rig;
  g_exitCalls = 0;
  bool wroteAfter = false;
  const pc::ProgramResult& r = rig.Run([&] {
    pc::SetExitProc(CountingExit);
    pc::ConsoleInit();
    pc::GotoXY(1, 10);
    rig.m().KeyDown(pc::KeyForChar('q'));
    rig.m().CtrlBreak();
    pc::Delay(100);  // waiting does not act on it
    EXPECT_EQ(pc::DosReadKey(), 'q') << "nor does a DOS key read";
    // Typed after the DOS read has taken the 'q', so the queue holds one key for the break to
    // drop.
    rig.m().KeyDown(pc::KeyForChar('w'));
    // This call does not return: the pending break ends the program here, before the flag below is
    // set.
    pc::Write("x");
    wroteAfter = true;
  });
  EXPECT_FALSE(wroteAfter);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(g_exitCalls, 1);
  // The blank in the third place shows that the "x" was not written after the "^C".
  EXPECT_EQ(rig.RowText(10).substr(0, 3), "^C ");
  // The BIOS data area counts rows from 0: the "^C" is on row 10, stored as 9, and the line end
  // moves it on to 10.
  EXPECT_EQ(rig.m().Bda()[pc::kBdaCursorRow], 10) << "followed by a line end";
  EXPECT_EQ(rig.m().KeysQueued(), 0) << "the keys typed ahead are dropped";
}

// The body writes nothing and returns normally, so the pending break is first looked at when the
// program ends, and turns what would be exit code 0 into 255.
TEST(Break, ActedOnAtTheLatestWhenTheProgramEnds) {
  Rig rig;
  g_exitCalls = 0;
  const pc::ProgramResult& r = rig.Run([&] {
    pc::SetExitProc(CountingExit);
    rig.m().CtrlBreak();
  });
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(g_exitCalls, 1);
}

// A break typed while the exit procedure runs, after its last console output, is acted on
// when the program is over: "^C", exit code 255, and the exit procedure is not run again.
// A fatal error keeps its own code.
TEST(Break, TypedDuringTheExitProcedureIsActedOnAfterIt) {
  struct Case {
    const char* what;
    void (*exitProc)();
    int exitCode;
  };
  const Case cases[] = {
      {"after its last output",
       [] {
         ++g_exitCalls;
         pc::Write("bye");
         pc::Current().CtrlBreak();
         // A delay does not act on a break, so this one is still pending when the exit procedure
         // returns.
         pc::Delay(10);
       },
       255},
      {"before its output",
       [] {
         ++g_exitCalls;
         pc::Current().CtrlBreak();
         pc::Write("bye");
       },
       255},
      {"then a fatal error",
       [] {
         ++g_exitCalls;
         pc::Current().CtrlBreak();
         pc::RunError(pc::kErrHeapOverflow);
       },
       203},
  };
  for (const Case& c : cases) {
    Rig rig;
    g_exitCalls = 0;
    // A static can be used in the lambda without a capture. It is assigned on its own line because
    // a static's initializer would run for the first case only.
    static void (*proc)();
    proc = c.exitProc;
    const pc::ProgramResult& r = rig.Run([] {
      pc::ConsoleInit();
      pc::GotoXY(1, 10);
      pc::SetExitProc(proc);
    });
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(g_exitCalls, 1) << c.what;
    if (c.exitCode == 255) {
      EXPECT_FALSE(rig.m().BreakPending()) << c.what;
      EXPECT_NE(rig.RowText(10).find("^C"), std::string::npos) << c.what;
    }
  }
}

// --- Console -----------------------------------------------------------------------------------

TEST(Console, TextAttributeComesFromTheCellUnderTheCursorWithoutBlink) {
  Rig rig;
  rig.Run([] {
    // A row is 160 bytes, a character and an attribute byte per cell, so offset 641 is the
    // attribute of column 1 in row 5. Attribute 0x9E without the blink bit 0x80 is 0x1E.
    pc::VideoPoke(4 * 160 + 1, 0x9E);  // under the DOS cursor
    pc::ConsoleInit();
    EXPECT_EQ(pc::TextAttr(), 0x1E);
  });
}

TEST(Console, WritesWrapAfterColumnEightyAndScrollAtRowTwentyFive) {
  Rig rig;
  rig.Run([&] {
    pc::ConsoleInit();
    pc::VideoPoke(0, 'T');  // row 1 scrolls away
    // Two cells are left on the last row: "a" and "b" fill columns 79 and 80, then "c" needs a new
    // row. The screen scrolls, which takes "a" and "b" up to row 24 and leaves "c" at the start of
    // row 25.
    pc::GotoXY(79, 25);
    pc::Write("abc");
    EXPECT_EQ(rig.Char(79, 24), 'a');
    EXPECT_EQ(rig.Char(80, 24), 'b');
    EXPECT_EQ(rig.Char(1, 25), 'c');
    EXPECT_EQ(rig.Char(1, 25), 'c');
    EXPECT_EQ(rig.Attr(1, 25), 0x07);
    EXPECT_EQ(rig.Char(1, 1), 'C') << "the DOS screen moved up a row";
    // Columns are stored from 0, so 1 means column 2, just after the "c".
    EXPECT_EQ(pc::PeekB(pc::kBiosDataSegment, pc::kBdaCursorCol), 1);
    EXPECT_EQ(rig.m().View().cursorLocation, 24 * 80 + 1) << "the hardware cursor follows";
    pc::GotoXY(81, 3);  // off the screen: ignored
    pc::GotoXY(0, 3);
    // Still row 25, stored as 24; had either call been obeyed, this would be 2.
    EXPECT_EQ(pc::PeekB(pc::kBiosDataSegment, pc::kBdaCursorRow), 24);
    pc::GotoXY(5, 3);
    pc::ClrEol();
    EXPECT_EQ(rig.Char(4, 3), 'M') << "the prompt keeps its first four characters";
    EXPECT_EQ(rig.Char(6, 3), ' ');
    EXPECT_EQ(pc::PeekB(pc::kBiosDataSegment, pc::kBdaCursorCol), 4) << "the cursor stays";
    // Goes to column 5 of row 3, where the cursor stayed; the line end then leads to row 4, column
    // 1, stored as 3 and 0.
    pc::WriteLn("z");
    EXPECT_EQ(pc::PeekB(pc::kBiosDataSegment, pc::kBdaCursorRow), 3);
    EXPECT_EQ(pc::PeekB(pc::kBiosDataSegment, pc::kBdaCursorCol), 0);
  });
}

TEST(Console, GraphicsModeAtStartBecomesTextMode) {
  pc::MachineSettings s;
  s.bootMode = 0x13;
  Rig rig(s);
  EXPECT_EQ(rig.m().Bda()[pc::kBdaVideoMode], 0x13);
  rig.Run([&] {
    pc::ConsoleInit();
    EXPECT_EQ(rig.m().Bda()[pc::kBdaVideoMode], 3);
    // The low byte 0x20 is a space and the high byte 0x07 its attribute, so the first cell of the
    // new text screen is blank.
    EXPECT_EQ(pc::VideoPeekW(0), 0x0720);
  });
}

TEST(Delay, TakesExactlyItsMillisecondsOnTheVirtualClock) {
  Rig rig;
  pc::Delay(0);
  EXPECT_EQ(rig.host.Now(), 0);
  pc::Delay(50);
  EXPECT_EQ(rig.host.Now(), pc::Ms(50));
  // BiosWait counts microseconds: 500,000 are 500 ms, which with the 50 before make 550.
  pc::BiosWait(500'000);
  EXPECT_EQ(rig.host.Now(), pc::Ms(550));
}

// --- Files -------------------------------------------------------------------------------------

class Files : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run at the same time apart. The folder is
  // removed first because an earlier process with the same id may have left one behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("movra-files-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the bytes are on file before a
  // program opens it. Binary mode keeps them as given.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  pc::MachineSettings Settings() {
    pc::MachineSettings s;
    s.dir = dir_;
    return s;
  }
  fs::path dir_;
};

TEST_F(Files, ReadsRecordsSeeksAndSeesTheEnd) {
  Put("DATA.BIN", "0123456789");
  Rig rig(Settings());
  const pc::ProgramResult& r = rig.Run([] {
    pc::File f;
    // With records of 4 bytes, reading 2 takes 8 of the 10 bytes, and the ninth byte of the buffer
    // stays 0 to end the string. Two bytes remain, less than a record, yet this is not the end of
    // the file.
    pc::Reset(f, "DATA.BIN", 4);
    char buf[9] = {};
    pc::BlockRead(f, buf, 2);
    EXPECT_EQ(std::string(buf), "01234567");
    EXPECT_FALSE(pc::Eof(f));
    pc::Seek(f, 0);
    pc::BlockRead(f, buf, 1);
    // Only the first four bytes are new; the rest of the buffer still holds the earlier read,
    // hence the explicit length.
    EXPECT_EQ(std::string(buf, 4), "0123");
    pc::Close(f);
    // Opened again with records of one byte, so that Seek counts bytes and 10 is exactly the end.
    pc::Reset(f, "DATA.BIN", 1);
    pc::Seek(f, 10);
    EXPECT_TRUE(pc::Eof(f));
    pc::BlockRead(f, buf, 1);  // nothing left: error 100
  });
  EXPECT_EQ(r.errorCode, 100);
}

TEST_F(Files, ErrorCodesOfOpens) {
  fs::create_directories(dir_ / "ARTICLES.DAT");
  Put("lower.dat", "x");
  struct Case {
    const char* name;
    int code;
  };
  // A folder in place of a file is refused with 5, a name is found whatever its case on the host,
  // and names that are empty or lead out of the folder give 3.
  const Case cases[] = {{"MISSING.DAT", 2}, {"ARTICLES.DAT", 5}, {"LOWER.DAT", 0},
                        {"..", 3},          {"a/b", 3},          {"", 3}};
  for (const Case& c : cases) {
    Rig rig(Settings());
    int code = -1;
    rig.Run([&] {
      // While this object lives, a failed open leaves its code for IOResult instead of ending the
      // program.
      pc::IoChecksOff off;
      pc::File f;
      pc::Reset(f, c.name, 1);
      code = pc::IOResult();
      EXPECT_EQ(pc::IOResult(), 0) << "reading the result clears it";
    });
    EXPECT_EQ(code, c.code) << c.name;
  }
  pc::MachineSettings s = Settings();
  // When the program's folder itself is missing, the code is 3, path not found, and not the 2 of a
  // missing file. Checks are on here, so the code arrives as the program's error.
  s.dir = dir_ / "no-such-folder";
  Rig rig(s);
  EXPECT_EQ(rig.Run([] {
                 pc::File f;
                 pc::Reset(f, "X", 1);
               })
                .errorCode,
            3);
}

TEST_F(Files, ACheckedFailureEndsTheProgramWithTheDosCode) {
  Rig rig(Settings());
  const pc::ProgramResult& r = rig.Run([] {
    pc::File f;
    pc::Reset(f, "ABSENT", 1);
  });
  EXPECT_EQ(r.exitCode, 2);
  // The error number is padded to three digits in the report, though the exit code is plain 2.
  EXPECT_EQ(r.report.substr(0, 18), "Runtime error 002 ");
}

TEST_F(Files, TooManyOpenFiles) {
  Put("F", "x");
  Rig rig(Settings());
  const pc::ProgramResult& r = rig.Run([] {
    static pc::File files[16];
    for (pc::File& f : files) pc::Reset(f, "F", 1);
  });
  EXPECT_EQ(r.errorCode, 4);
}

// The iterator's own descriptor is counted too, but equally in every call, so comparing two counts
// is sound.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// DOS closes a program's files when it ends, however it ends; a host that runs one program
// after another must not lose a descriptor to each.
TEST_F(Files, EveryEndClosesTheFilesTheProgramLeftOpen) {
  Put("F", "0123");
  struct Case {
    const char* what;
    void (*end)();
  };
  const Case cases[] = {
      {"normal return", [] {}},
      {"halt", [] { pc::Halt(1); }},
      {"a fatal file error",
       [] {
         pc::File more;
         pc::Reset(more, "F", 1);
         pc::BlockRead(more, nullptr, 5);
       }},
      {"heap exhausted", [] { pc::GetMem(200'000); }},
      {"the host stops it", [] { throw pc::HostStop{124}; }},
  };
  for (const Case& c : cases) {
    const int before = OpenDescriptors();
    Rig rig(Settings());
    static void (*end)();
    end = c.end;
    rig.Run([] {
      // Static records outlive the body, so leaving its scope cannot be what closes them. From the
      // second case on they still hold values from the run before, and Reset has to open them all
      // the same.
      static pc::File files[3];
      for (pc::File& f : files) pc::Reset(f, "F", 1);
      end();
    });
    // Counted while the rig still lives: the end of the run must have closed the files, not the
    // rig's destructor.
    EXPECT_EQ(OpenDescriptors(), before) << c.what;
  }
}

TEST_F(Files, ARecordLeftFromAnEarlierRunClosesNothingOfOthers) {
  Put("F", "x");
  static pc::File kept;
  Rig rig(Settings());
  rig.Run([] { pc::Reset(kept, "F", 1); });
  // The end of the run closed the file but left the number in the record, which is the stale state
  // this test needs.
  ASSERT_GE(kept.handle, 0);
  // The descriptor number is free again; whoever opens next may well get it.
  const int mine = open((dir_ / "F").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(mine, 0);
  // A second run on the same rig: Close must see that the record belongs to an earlier run and
  // refuse it, without passing its number to the operating system.
  const pc::ProgramResult& r = rig.Run([] { pc::Close(kept); });
  EXPECT_EQ(r.errorCode, pc::kErrInvalidHandle);
  EXPECT_EQ(kept.handle, -1);
  // F_GETFD fails with -1 on a closed descriptor, so any other result means it is open.
  EXPECT_NE(fcntl(mine, F_GETFD), -1) << "the other descriptor is still open";
  close(mine);
}

TEST(DosErrors, FromOperatingSystemErrors) {
  EXPECT_EQ(pc::DosErrorFromErrno(ENOENT), 2);
  EXPECT_EQ(pc::DosErrorFromErrno(ENOTDIR), 3);
  EXPECT_EQ(pc::DosErrorFromErrno(EMFILE), 4);
  EXPECT_EQ(pc::DosErrorFromErrno(EACCES), 5);
  EXPECT_EQ(pc::DosErrorFromErrno(EISDIR), 5);
  EXPECT_EQ(pc::DosErrorFromErrno(EIO), 161) << "a read fault is critical error 11";
}

// --- Heap --------------------------------------------------------------------------------------

TEST(Heap, FirstFitReusesTheFirstHoleAndMergesFreedRuns) {
  pc::Heap heap(1000);
  uint8_t* a = heap.Allocate(100);
  uint8_t* b = heap.Allocate(100);
  uint8_t* c = heap.Allocate(100);
  ASSERT_TRUE(a && b && c);
  // Each request of 100 is rounded up to 104, and three of them make 312.
  EXPECT_EQ(heap.Used(), 312u) << "8-byte granules";
  ASSERT_TRUE(heap.Free(a, 100));
  EXPECT_EQ(heap.Allocate(50), a) << "first fit";
  ASSERT_TRUE(heap.Free(a, 50));
  ASSERT_TRUE(heap.Free(b, 100));
  // Two neighbouring holes of 104 make 208, enough for 200; apart, neither would do.
  EXPECT_EQ(heap.Allocate(200), a) << "the two holes merged";
  // Blocks reach up to byte 312, so the largest hole left is 688 bytes.
  EXPECT_EQ(heap.Allocate(800), nullptr);
  // 99 rounds up to the same 104 as 100, so the exact size asked for is compared, not the rounded
  // one.
  EXPECT_FALSE(heap.Free(c, 99)) << "the size must match";
  // 92 rounds up to 96, which would end exactly where the block ends; the start alone is wrong.
  EXPECT_FALSE(heap.Free(c + 8, 92)) << "not the start of a block";
  int outside = 0;
  EXPECT_FALSE(heap.Free(&outside, 4));
  EXPECT_TRUE(heap.Free(c, 100));
  EXPECT_FALSE(heap.Free(c, 100)) << "a block is freed once";
}

TEST(Heap, GuardedCallsEndTheProgramWith203And204) {
  pc::MachineSettings s;
  s.heapSize = 4096;
  Rig rig(s);
  EXPECT_EQ(rig.Run([] { pc::GetMem(4097); }).errorCode, 203);
  Rig rig2(s);
  // 15 and 16 take the same granules, yet the mismatch is an error.
  EXPECT_EQ(rig2.Run([] { pc::FreeMem(pc::GetMem(16), 15); }).errorCode, 204);
  pc::MachineSettings none;
  none.heapSize = 0;
  Rig rig3(none);
  EXPECT_EQ(rig3.Run([] { pc::GetMem(1); }).errorCode, 203) << "DOS may give no heap at all";
  EXPECT_EQ(rig3.m().ProgramHeap().Size(), 0u);
}

}  // namespace

TEST_F(Files, ServedFilesPipesAndTheRefusalsTheHostIsTold) {
  Put("elsewhere.bin", "served bytes");
  ASSERT_EQ(mkfifo((dir_ / "PIPE.DAT").c_str(), 0600), 0);
  pc::MachineSettings s = Settings();
  // The file behind the served name is called something else, so the bytes read can only have come
  // through this entry.
  s.servedFiles.push_back({"issue.dat", dir_ / "elsewhere.bin"});
  Rig rig(s);
  std::string served;
  int pipeCode = -1;
  int missingCode = -1;
  const pc::ProgramResult& r = rig.Run([&] {
    pc::File f;
    pc::Reset(f, "ISSUE.DAT", 1);  // any case of the served name
    char buf[12] = {};
    pc::BlockRead(f, buf, sizeof buf);
    served.assign(buf, sizeof buf);
    pc::Close(f);
    // Declared only now, so the served file above is opened and read with checks on, and a failure
    // there would end the program.
    pc::IoChecksOff off;
    pc::Reset(f, "PIPE.DAT", 1);  // a pipe nobody writes to must not hold the program up
    pipeCode = pc::IOResult();
    pc::Reset(f, "GONE.DAT", 1);
    missingCode = pc::IOResult();
  });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(served, "served bytes");
  EXPECT_EQ(pipeCode, 5);
  EXPECT_EQ(missingCode, 2);
  // Refusals are listed in the order they happened, and the open that succeeded is not among them.
  // The size is asserted first because the lines below index the list.
  ASSERT_EQ(r.refusedOpens.size(), 2u);
  EXPECT_EQ(r.refusedOpens[0].dosName, "PIPE.DAT");
  EXPECT_TRUE(r.refusedOpens[0].notRegular);
  EXPECT_EQ(r.refusedOpens[1].dosName, "GONE.DAT");
  EXPECT_EQ(r.refusedOpens[1].dosError, 2);
  EXPECT_FALSE(r.refusedOpens[1].notRegular);
  EXPECT_EQ(r.refusedOpens[1].path, (dir_ / "GONE.DAT").string());
}
