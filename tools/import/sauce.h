// The SAUCE record that the art scene appends to its files: 128 bytes opened by "SAUCE00" at
// the very end, optionally preceded by a comment block ("COMNT" and 64-byte lines), and
// usually by the 0x1A end-of-file mark. The importers split it off the art; the ANSI exporter
// writes one so that exported bodies open in every art viewer at the right settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/import/art.h"

namespace importer {

constexpr size_t kSauceSize = 128;        // the record
constexpr size_t kCommentLineSize = 64;   // one line of the comment block
constexpr size_t kCommentIdSize = 5;      // "COMNT" before the lines
constexpr uint8_t kEndOfFileMark = 0x1A;  // DOS end-of-file; nothing after it is art
constexpr uint8_t kSauceCharacter = 1;    // data type: character-based art
constexpr uint8_t kSauceBinaryText = 5;   // data type: raw text-buffer screens
constexpr uint8_t kSauceXBin = 6;         // data type: XBin
constexpr uint8_t kSauceAscii = 0;        // file types of character art: plain text,
constexpr uint8_t kSauceAnsi = 1;         // ANSI,
constexpr uint8_t kSauceAnsiMation = 2;   // animated ANSI,
constexpr uint8_t kSaucePcBoard = 4;      // PCBoard colour codes,
constexpr uint8_t kSauceTundra = 8;       // TundraDraw
constexpr uint8_t kSauceFlagIce = 0x01;   // TFlags bit 0: bit 7 is a bright background
constexpr int kSauceSpacingShift = 1;     // TFlags bits 1-2: letter spacing
constexpr uint8_t kSauceSpacing8 = 1;
constexpr uint8_t kSauceSpacing9 = 2;
constexpr int kSauceAspectShift = 3;  // TFlags bits 3-4: aspect ratio
constexpr uint8_t kSauceAspectLegacy = 1;
constexpr uint8_t kSauceAspectSquare = 2;
constexpr int kMaxSauceLines = 65535;  // TInfo2, the number of lines, is 16 bits

struct SauceRecord {
  std::string title;   // up to 35 bytes
  std::string author;  // up to 20 bytes
  std::string group;   // up to 20 bytes
  std::string date;    // CCYYMMDD, 8 bytes
  uint32_t fileSize = 0;
  uint8_t dataType = 0;
  uint8_t fileType = 0;
  std::array<uint16_t, 4> tInfo = {0, 0, 0, 0};  // TInfo1 is the width of character art
  uint8_t commentCount = 0;
  uint8_t flags = 0;
  std::string tInfoS;  // the font name, up to 22 bytes
};

// A file cut into its data and its SAUCE parts.
struct SauceSplit {
  size_t dataSize = 0;  // bytes before the comment block or the record (all when there is none)
  bool hasRecord = false;
  SauceRecord record;
  std::vector<std::string> comments;
  std::string warning;  // set when the record claims a comment block the file cannot hold
  bool use = false;     // a record is there, it is sound and it is not to be ignored
};

// Finds the record at the end of `bytes` and the comment block before it. A comment count
// that reaches before the start of the file, or a block without its "COMNT" ID, is ignored
// with a warning and the data ends at the record; nothing outside `bytes` is ever read.
SauceSplit SplitSauce(std::span<const uint8_t> bytes);

// The record's TFlags as the importers report them.
bool SauceIce(const SauceRecord& record);
LetterSpacing SauceLetterSpacing(const SauceRecord& record);
AspectRatio SauceAspect(const SauceRecord& record);
// The width the record gives its data, in columns (TInfo1 of character art and XBin, twice
// the file type of a raw screen), or 0 when it gives none; the same for the height (TInfo2).
int SauceWidth(const SauceRecord& record);
int SauceHeight(const SauceRecord& record);
// The width a source is read at: `columns` where the reader gave one, else the record's where
// it is used, else 80. 0, with the error added to `art`, for a width the kit does not take.
int ChooseWidth(const SauceSplit& split, int columns, Art& art);
// What makes a record unusable, for a warning ("a width of 8272 columns"), or "": a width or
// height past what any art has.
std::string SauceFault(const SauceRecord& record);
// Whether the kit draws the font a record names as it is meant: the VGA's 8x16 font ("IBM
// VGA", with or without a code page 437 suffix) or no name at all.
bool KitDrawsFont(const std::string& name);
uint8_t SauceFlags(bool ice, LetterSpacing spacing);

// Appends the comment block (when there are lines; each cut to 64 bytes, at most 255) and the
// 128-byte record, with the record's comment count set to match.
void AppendSauce(std::vector<uint8_t>& out, SauceRecord record,
                 const std::vector<std::string>& comments);

// Copies the title, author, group, comments, font name and display flags of a split into
// `art`, with the split's warning.
void TakeSauce(const SauceSplit& split, Art& art);

// SplitSauce and TakeSauce as every importer does them: the record and its comments are cut
// off the data in any case; a record with a fault is then ignored with a warning, and with
// `ignore` any record is (the split's `use` says whether it counts).
SauceSplit ReadSauce(std::span<const uint8_t> bytes, bool ignore, Art& art);

}  // namespace importer
