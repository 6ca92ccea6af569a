// The article store. The directory is counted in one pass over the file's records and read
// in a second; each body is read on request into a block of exactly its size. Every file
// operation but the first open is checked by the run time, so a short read, a failed seek
// or a failed open ends the program with its error code, and the heap ends it with 203 when
// a block does not fit.
#include "articles/articles.h"

#include <algorithm>

#include "console/pc/bios.h"
#include "console/pc/runtime.h"
#include "console/services.h"

namespace articles {

namespace {

// Record size of the file when it is read as bytes.
constexpr uint32_t kByteRecord = 1;
// The video mode the missing-file message is written in: 80x25 colour text.
constexpr uint8_t kTextMode = 3;

uint8_t g_count = 0;
uint8_t* g_directory = nullptr;
uint8_t* g_body = nullptr;
uint32_t g_bodySize = 0;

uint32_t ReadLittle32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// A length-prefixed text field of `room` characters; a length above the room is cut to it.
console::ShortStr ReadField(const uint8_t* field, uint8_t room) {
  return console::ShortStr(field + 1, std::min(field[0], room));
}

// The entries that can be read: none once the directory block is gone or was never taken.
uint8_t LoadedEntries() {
  return g_directory != nullptr ? g_count : 0;
}

// The file could not be opened at start-up: a fresh text screen, the normal cursor, the
// message at its top left, and the program ends normally.
[[noreturn]] void MissingFile() {
  pc::BiosSetVideoMode(kTextMode);
  console::CursorOn();
  pc::WriteLn(kMissingFileMessage);
  pc::Halt(0);
}

}  // namespace

bool HasEntryTag(Record record) {
  return std::equal(EntryTag.begin(), EntryTag.end(), record.begin() + kTagOffset);
}

ArticleEntry DecodeEntry(Record record) {
  ArticleEntry entry;
  entry.Title = ReadField(record.data() + kTitleOffset, kTitleMax);
  entry.Author = ReadField(record.data() + kAuthorOffset, kAuthorMax);
  entry.Kind = record[kKindOffset];
  entry.BodyOffset = ReadLittle32(record.data() + kBodyOffsetOffset);
  entry.BodySize = ReadLittle32(record.data() + kBodySizeOffset);
  return entry;
}

uint16_t LoadedBodySize(uint32_t bodySize) {
  return static_cast<uint16_t>(bodySize & 0xFFFF);
}

uint16_t LineCount(uint32_t bodySize) {
  return static_cast<uint16_t>(LoadedBodySize(bodySize) / kLineBytes);
}

void InitArticles() {
  g_count = 0;
  g_directory = nullptr;
  g_body = nullptr;
  g_bodySize = 0;
}

uint8_t ArticleCount() {
  return g_count;
}

const uint8_t* ArticleDirectory() {
  return g_directory;
}

ArticleEntry Entry(uint8_t index) {
  if (index >= LoadedEntries()) return {};
  return DecodeEntry(Record(g_directory + index * kEntrySize, kEntrySize));
}

const uint8_t* ArticleBody() {
  return g_body;
}

uint32_t ArticleBodySize() {
  return g_bodySize;
}

uint16_t BodyLineCount(uint8_t index) {
  return LineCount(Entry(index).BodySize);
}

uint8_t CountArticles() {
  pc::File file;
  int openResult = 0;
  {
    pc::IoChecksOff unchecked;
    pc::Reset(file, kFileName, kEntrySize);
    openResult = pc::IOResult();
  }
  if (openResult != 0) MissingFile();
  uint8_t count = 0;
  std::array<uint8_t, kEntrySize> record{};
  // The record after the last entry is read whole to test its tag, after 255 entries as after
  // any other count, so a short piece there is error 100 whatever the count. The count stops
  // at 255, so a longer run of tagged records keeps its first 255 and the 8-bit count never
  // wraps.
  while (!pc::Eof(file)) {
    pc::BlockRead(file, record.data(), 1);
    if (count == kMaxEntries || !HasEntryTag(record)) break;
    ++count;
  }
  pc::Close(file);
  return count;
}

void LoadDirectory() {
  g_count = CountArticles();
  if (g_count == 0) return;
  g_directory = static_cast<uint8_t*>(pc::GetMem(g_count * kEntrySize));
  pc::File file;
  pc::Reset(file, kFileName, kEntrySize);
  for (uint32_t i = 0; i < g_count; ++i) pc::BlockRead(file, g_directory + i * kEntrySize, 1);
  pc::Close(file);
}

void FreeDirectory() {
  if (g_count == 0 || g_directory == nullptr) return;
  pc::FreeMem(g_directory, g_count * kEntrySize);
  g_directory = nullptr;
}

void LoadBody(uint8_t index) {
  const ArticleEntry entry = Entry(index);
  const uint16_t size = LoadedBodySize(entry.BodySize);
  pc::File file;
  pc::Reset(file, kFileName, kByteRecord);
  pc::Seek(file, entry.BodyOffset);
  g_body = static_cast<uint8_t*>(pc::GetMem(size));
  g_bodySize = size;
  if (size > 0) pc::BlockRead(file, g_body, size);
  pc::Close(file);
}

void FreeBody(uint8_t index) {
  const uint16_t size = LoadedBodySize(Entry(index).BodySize);
  if (size == 0) return;
  pc::FreeMem(g_body, size);
  g_body = nullptr;
  g_bodySize = 0;
}

int16_t FindArticle(const console::ShortStr& title) {
  const uint8_t count = LoadedEntries();
  if (count == 0) return -1;
  const console::ShortStr wanted = console::UpperStr(title);
  for (uint8_t i = 0; i < count; ++i) {
    if (console::UpperStr(Entry(i).Title) == wanted) return i;
  }
  return -1;
}

}  // namespace articles
