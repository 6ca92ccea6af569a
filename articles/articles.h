// The article store: the directory of ARTICLES.DAT read into the heap at start-up, one body
// at a time loaded on request, and the search by title. The file is opened and closed by
// each operation that reads it, never held open between them.
//
// The directory is kept as the raw 84-byte records, copied byte for byte from the file;
// Entry decodes one of them into an ArticleEntry with explicit little-endian reads.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "console/shortstr.h"

namespace articles {

// The file's name in DOS's current folder.
constexpr const char* kFileName = "ARTICLES.DAT";
// What the reader sees when the file cannot be opened at start-up.
constexpr const char* kMissingFileMessage = "error, articles.dat not found.";

// Layout of one directory record.
constexpr uint32_t kEntrySize = 84;
constexpr uint32_t kTagOffset = 0;
constexpr uint32_t kTagSize = 9;
constexpr uint32_t kTitleOffset = 9;  // length byte, then the characters
constexpr uint8_t kTitleMax = 30;
constexpr uint32_t kAuthorOffset = 40;  // length byte, then the characters
constexpr uint8_t kAuthorMax = 34;
constexpr uint32_t kKindOffset = 75;
constexpr uint32_t kBodyOffsetOffset = 76;  // 32 bits, little-endian
constexpr uint32_t kBodySizeOffset = 80;    // 32 bits, little-endian

// The directory's count is an 8-bit number.
constexpr int kMaxEntries = 255;
// A body is a run of screen lines of 80 cells, a character byte and an attribute byte each.
constexpr uint32_t kLineBytes = 160;

// The largest issue the reader can read to its last byte: a full directory, then 255 bodies of
// the most bytes LoadBody loads (the lower 16 bits of a size).
constexpr uint64_t kMaxIssueSize =
    uint64_t{kMaxEntries} * kEntrySize + uint64_t{kMaxEntries} * 0xFFFF;

// Kinds the reading sections list; every other kind is only found by title.
constexpr uint8_t kKindArticle = 1;
constexpr uint8_t kKindReview = 3;

// The 9 bytes that open every directory record.
constexpr std::array<uint8_t, kTagSize> EntryTag = {0x54, 0x31, 0x91, 0xEB, 0x94,
                                                    0x88, 0xA3, 0x35, 0x56};

using Record = std::span<const uint8_t, kEntrySize>;

// One directory record, decoded.
struct ArticleEntry {
  console::ShortStr Title;
  console::ShortStr Author;
  uint8_t Kind = 0;
  uint32_t BodyOffset = 0;
  uint32_t BodySize = 0;  // all 32 bits as the file has them
};

// --- Pure decisions over the bytes of one record ---------------------------------------------

// True when the record's first 9 bytes are EntryTag, byte for byte.
bool HasEntryTag(Record record);
// The fields of a record. A length byte above the field's room takes only the characters
// the field holds, so nothing beyond the record is ever read.
ArticleEntry DecodeEntry(Record record);
// The bytes LoadBody allocates and reads for a body of `bodySize`: its lower 16 bits.
uint16_t LoadedBodySize(uint32_t bodySize);
// The screen lines of a loaded body of `bodySize`; a trailing part line is never shown.
uint16_t LineCount(uint32_t bodySize);

// --- The store ---------------------------------------------------------------------------------

// Module initialisation: no entries, no directory, no body.
void InitArticles();

uint8_t ArticleCount();
// The directory block (ArticleCount x 84 raw bytes on the heap), or nullptr when there is
// none.
const uint8_t* ArticleDirectory();
// Entry `index` of the directory. An index at or beyond the loaded entries gives an empty
// entry (no title, kind 0, no body).
ArticleEntry Entry(uint8_t index);
// The loaded body and the number of bytes loaded; nullptr and 0 when none is loaded.
const uint8_t* ArticleBody();
uint32_t ArticleBodySize();
// The line count the viewer is given for entry `index`: what LoadBody loads, div 160.
uint16_t BodyLineCount(uint8_t index);

// Opens the file, counts the run of tagged records from its start (at most 255) and closes
// it. When the file cannot be opened, the reader is told so and the program ends with exit
// code 0.
uint8_t CountArticles();
// ArticleCount and the directory from the file; called once at start-up.
void LoadDirectory();
// Gives the directory block back; ArticleCount keeps its value.
void FreeDirectory();
// Loads the body of entry `index` into a heap block of its size. A body still loaded is not
// freed first.
void LoadBody(uint8_t index);
// Frees the loaded body with the size entry `index` gives.
void FreeBody(uint8_t index);
// The index of the first entry whose title equals `title` when the letters a-z are taken as
// upper case, or -1.
int16_t FindArticle(const console::ShortStr& title);

}  // namespace articles
