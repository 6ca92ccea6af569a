// The language run time as the program sees it: program end and run-time errors with one
// exit procedure, the console (cursor, clear to end of line, character output with its text
// attribute and break check), the millisecond delay, record files with DOS error codes, and
// the guarded heap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string_view>

namespace pc {

// Run-time error numbers.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpenFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrReadPastEnd = 100;
constexpr int kErrFileNotOpen = 103;
constexpr int kErrCriticalBase = 150;  // plus the DOS critical-error number
constexpr int kCriticalReadFault = 11;
constexpr int kErrHeapOverflow = 203;
constexpr int kErrInvalidPointer = 204;
constexpr int kBreakExitCode = 255;

// How the program ends: thrown by Halt and by every run-time error, caught at the entry.
struct ProgramEnd {
  int exitCode = 0;
  int errorCode = 0;
  uint32_t place = 0;  // segment in the high word, offset in the low word
};

[[noreturn]] void Halt(int exitCode);
[[noreturn]] void RunError(int code, std::source_location at = std::source_location::current());
// The place a run-time error names: the failing call's source file as the segment and its
// line as the offset, so every call site has its own.
uint32_t PlaceOf(const std::source_location& at);

// The program's one exit procedure; the run time clears it before calling it.
using ExitProc = void (*)();
void SetExitProc(ExitProc proc);

// --- Console -------------------------------------------------------------------------------
// Binds the console: a display left in a graphics mode is set to mode 3, and the text
// attribute is taken from the cell under the cursor with the blink bit cleared.
void ConsoleInit();
// Column and row from 1; a position off the screen is ignored.
void GotoXY(uint8_t col, uint8_t row);
// Blanks from the cursor to the end of its row in the text attribute; the cursor stays.
void ClrEol();
// Writes at the BIOS cursor, which advances, wraps after column 80 and scrolls at row 25.
void WriteChar(uint8_t ch);
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
uint8_t TextAttr();
void Delay(uint16_t ms);

// --- Files ---------------------------------------------------------------------------------
struct File {
  int handle = -1;
  uint32_t recordSize = 128;
};
// Opens an existing file of the current directory for reading, as a file of records.
void Reset(File& file, std::string_view name, uint32_t recordSize,
           std::source_location at = std::source_location::current());
// Reads `count` records; fewer is error 100.
void BlockRead(File& file, void* buffer, uint32_t count,
               std::source_location at = std::source_location::current());
void Seek(File& file, uint32_t record, std::source_location at = std::source_location::current());
bool Eof(File& file, std::source_location at = std::source_location::current());
void Close(File& file, std::source_location at = std::source_location::current());
// The code of the last failed file operation while checks were off; reading clears it.
int IOResult();
// While one of these lives, a failed file operation sets IOResult instead of ending.
class IoChecksOff {
 public:
  IoChecksOff();
  ~IoChecksOff();
  IoChecksOff(const IoChecksOff&) = delete;
  IoChecksOff& operator=(const IoChecksOff&) = delete;

 private:
  bool previous_;
};
// The DOS error code for an operating-system error number.
int DosErrorFromErrno(int err);
// The host file that the DOS name `name` stands for in the host folder `dir`: the one rule by
// which the program, every reader and every movrakit command find a file such as ARTICLES.DAT.
// DOS names have no case, so the entry named exactly `name` wins whatever it is; failing that,
// of the entries whose names equal `name` with a-z and A-Z taken as the same letters, the
// first in byte order ("Articles.dat" before "articles.dat"); failing that, `dir / name`,
// which is not there.
std::filesystem::path HostFileFor(const std::filesystem::path& dir, std::string_view name);

// --- Heap ----------------------------------------------------------------------------------
// A block of `size` bytes; error 203 when the heap has no room. Size 0 gives nullptr.
void* GetMem(uint32_t size, std::source_location at = std::source_location::current());
// Gives a block back; error 204 when it is not a block of the heap of exactly that size.
void FreeMem(void* block, uint32_t size, std::source_location at = std::source_location::current());
uint32_t HeapUsed();

}  // namespace pc
