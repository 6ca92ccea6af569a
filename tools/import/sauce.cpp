// Reading and writing the SAUCE record and its comment block.
#include "tools/import/sauce.h"

#include <algorithm>
#include <cstring>

namespace importer {

namespace {

// Converts between the 128-byte SAUCE trailer and a SauceRecord, using fixed byte offsets and
// low-byte-first numbers. SplitSauce works backwards from the end of the file: the record first,
// then the comment block its count points to, shrinking dataSize as each is recognised. TakeSauce
// then copies what a viewer needs into an Art, decoding the flag byte on the way. AppendSauce goes
// the other way, writing comments before the record so that SplitSauce finds them again.
constexpr char kSauceId[] = "SAUCE00";  // ID and version, 7 bytes
constexpr char kCommentId[] = "COMNT";
constexpr size_t kTitleOffset = 7;
constexpr size_t kTitleSize = 35;
constexpr size_t kAuthorOffset = 42;
constexpr size_t kAuthorSize = 20;
constexpr size_t kGroupOffset = 62;
constexpr size_t kGroupSize = 20;
constexpr size_t kDateOffset = 82;
constexpr size_t kDateSize = 8;
constexpr size_t kFileSizeOffset = 90;
constexpr size_t kDataTypeOffset = 94;
constexpr size_t kFileTypeOffset = 95;
constexpr size_t kTInfoOffset = 96;
constexpr size_t kCommentsOffset = 104;
constexpr size_t kFlagsOffset = 105;
constexpr size_t kTInfoSOffset = 106;
constexpr size_t kTInfoSSize = 22;
constexpr size_t kMaxCommentLines = 255;

// SAUCE text fields are padded with blanks (or, from some editors, NULs).
std::string Field(const uint8_t* p, size_t size) {
  // Only the tail is trimmed: leading blanks stay, and a field of nothing but padding comes back
  // empty.
  size_t n = size;
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Filling first leaves blanks after a short text; a longer one is cut at `size`, with no NUL
// added.
void PutField(uint8_t* p, size_t size, const std::string& text) {
  std::memset(p, ' ', size);
  std::memcpy(p, text.data(), std::min(size, text.size()));
}

uint16_t Word(const uint8_t* p) {
  // Low byte first: 0x50 0x00 reads as 80.
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

SauceSplit SplitSauce(std::span<const uint8_t> bytes) {
  SauceSplit split;
  split.dataSize = bytes.size();
  // Anything shorter than a record has none, and the pointer below would land before the first
  // byte.
  if (bytes.size() < kSauceSize) return split;
  const uint8_t* rec = bytes.data() + bytes.size() - kSauceSize;
  // Seven bytes leave out the literal's closing NUL, since byte 7 already belongs to the title.
  if (std::memcmp(rec, kSauceId, 7) != 0) return split;

  split.hasRecord = true;
  split.dataSize = bytes.size() - kSauceSize;
  SauceRecord& r = split.record;
  r.title = Field(rec + kTitleOffset, kTitleSize);
  r.author = Field(rec + kAuthorOffset, kAuthorSize);
  r.group = Field(rec + kGroupOffset, kGroupSize);
  r.date = Field(rec + kDateOffset, kDateSize);
  // The top byte is widened to unsigned before its shift, because 0x80 or more moved up 24 bits
  // would not fit a signed int.
  r.fileSize = static_cast<uint32_t>(rec[kFileSizeOffset] | rec[kFileSizeOffset + 1] << 8 |
                                     rec[kFileSizeOffset + 2] << 16 |
                                     static_cast<uint32_t>(rec[kFileSizeOffset + 3]) << 24);
  r.dataType = rec[kDataTypeOffset];
  r.fileType = rec[kFileTypeOffset];
  for (size_t i = 0; i < r.tInfo.size(); ++i) r.tInfo[i] = Word(rec + kTInfoOffset + 2 * i);
  r.commentCount = rec[kCommentsOffset];
  r.flags = rec[kFlagsOffset];
  r.tInfoS = Field(rec + kTInfoSOffset, kTInfoSSize);

  if (r.commentCount == 0) return split;
  // Two comment lines need 5 + 2 * 64 = 133 bytes. The size is compared with dataSize, which no
  // longer includes the record, before a pointer is formed from it.
  const size_t block = kCommentIdSize + kCommentLineSize * r.commentCount;
  if (block > split.dataSize) {
    split.warning = "the SAUCE record claims " + std::to_string(r.commentCount) +
                    " comment lines (" + std::to_string(block) + " bytes), more than the " +
                    std::to_string(split.dataSize) + " bytes before it; comments ignored";
    return split;
  }
  const uint8_t* c = bytes.data() + split.dataSize - block;
  if (std::memcmp(c, kCommentId, kCommentIdSize) != 0) {
    split.warning = "the SAUCE record claims " + std::to_string(r.commentCount) +
                    " comment lines but no COMNT block stands before it; comments ignored";
    return split;
  }
  for (size_t i = 0; i < r.commentCount; ++i) {
    split.comments.push_back(Field(c + kCommentIdSize + i * kCommentLineSize, kCommentLineSize));
  }
  // Reached only once the ID has matched. On the warning paths above, the doubtful bytes stay in
  // the data and commentCount keeps the claimed number while `comments` is empty.
  split.dataSize -= block;
  return split;
}

bool SauceIce(const SauceRecord& record) {
  return (record.flags & kSauceFlagIce) != 0;
}

LetterSpacing SauceLetterSpacing(const SauceRecord& record) {
  // Flags 0x05 shift to 2, nine dots, with the ice bit dropped by the shift. Both 0 and 3 fall to
  // no preference.
  switch ((record.flags >> kSauceSpacingShift) & 3) {
    case kSauceSpacing8:
      return LetterSpacing::kEightDots;
    case kSauceSpacing9:
      return LetterSpacing::kNineDots;
    default:
      return LetterSpacing::kNoPreference;
  }
}

AspectRatio SauceAspect(const SauceRecord& record) {
  switch ((record.flags >> kSauceAspectShift) & 3) {
    case kSauceAspectLegacy:
      return AspectRatio::kLegacy;
    case kSauceAspectSquare:
      return AspectRatio::kSquare;
    default:
      return AspectRatio::kNoPreference;
  }
}

int SauceWidth(const SauceRecord& record) {
  if (record.dataType == kSauceBinaryText) return record.fileType * 2;
  if (record.dataType == kSauceCharacter || record.dataType == kSauceXBin) return record.tInfo[0];
  return 0;
}

int ChooseWidth(const SauceSplit& split, int columns, Art& art) {
  int width = split.use ? SauceWidth(split.record) : 0;
  if (columns > 0) width = columns;
  if (width == 0) width = kColumns;
  if (width > kMaxColumns) {
    art.AddError("a width of " + std::to_string(width) + " columns is more than the " +
                 std::to_string(kMaxColumns) + " the kit takes");
    return 0;
  }
  return width;
}

int SauceHeight(const SauceRecord& record) {
  if (record.dataType == kSauceCharacter || record.dataType == kSauceXBin) return record.tInfo[1];
  return 0;
}

std::string SauceFault(const SauceRecord& record) {
  const int width = SauceWidth(record);
  if (width > kMaxColumns) return "a width of " + std::to_string(width) + " columns";
  const int height = SauceHeight(record);
  if (height > kMaxRows) return "a height of " + std::to_string(height) + " rows";
  return "";
}

bool KitDrawsFont(const std::string& name) {
  return name.empty() || name == "IBM VGA" || name == "IBM VGA 437";
}

// The inverse of the two readers above: ice with nine dots gives 1 | 2 << 1 = 0x05, and no
// preference leaves the spacing bits 0.
uint8_t SauceFlags(bool ice, LetterSpacing spacing) {
  uint8_t flags = ice ? kSauceFlagIce : 0;
  if (spacing == LetterSpacing::kEightDots) flags |= kSauceSpacing8 << kSauceSpacingShift;
  if (spacing == LetterSpacing::kNineDots) flags |= kSauceSpacing9 << kSauceSpacingShift;
  return flags;
}

// The record is a copy, so setting its count leaves the caller's untouched. File size, types and
// TInfo are written as given, and no end-of-file mark is added here.
void AppendSauce(std::vector<uint8_t>& out, SauceRecord record,
                 const std::vector<std::string>& comments) {
  const size_t lines = std::min(comments.size(), kMaxCommentLines);
  // With no lines the "COMNT" ID is left out too, as SplitSauce looks for no block when the count
  // is 0.
  if (lines > 0) {
    out.insert(out.end(), kCommentId, kCommentId + kCommentIdSize);
    for (size_t i = 0; i < lines; ++i) {
      uint8_t line[kCommentLineSize];
      PutField(line, kCommentLineSize, comments[i]);
      out.insert(out.end(), line, line + kCommentLineSize);
    }
  }
  // The cap of 255 lines keeps this cast from wrapping.
  record.commentCount = static_cast<uint8_t>(lines);

  // Starting from zeros supplies the padding for TInfoS, which is copied without a terminator.
  uint8_t rec[kSauceSize] = {};
  std::memcpy(rec, kSauceId, 7);
  PutField(rec + kTitleOffset, kTitleSize, record.title);
  PutField(rec + kAuthorOffset, kAuthorSize, record.author);
  PutField(rec + kGroupOffset, kGroupSize, record.group);
  PutField(rec + kDateOffset, kDateSize, record.date);
  for (int i = 0; i < 4; ++i) {
    rec[kFileSizeOffset + i] = static_cast<uint8_t>(record.fileSize >> (8 * i));
  }
  rec[kDataTypeOffset] = record.dataType;
  rec[kFileTypeOffset] = record.fileType;
  for (size_t i = 0; i < record.tInfo.size(); ++i) {
    PutWord(rec + kTInfoOffset + 2 * i, record.tInfo[i]);
  }
  rec[kCommentsOffset] = record.commentCount;
  rec[kFlagsOffset] = record.flags;
  // TInfoS is a NUL-padded string, unlike the blank-padded fields before it.
  std::memcpy(rec + kTInfoSOffset, record.tInfoS.data(),
              std::min(kTInfoSSize, record.tInfoS.size()));
  out.insert(out.end(), rec, rec + kSauceSize);
}

void TakeSauce(const SauceSplit& split, Art& art) {
  art.hasSauce = split.hasRecord;
  if (!split.warning.empty()) art.warnings.push_back({split.warning});
  if (!split.hasRecord) return;
  art.title = split.record.title;
  art.author = split.record.author;
  art.group = split.record.group;
  art.comments = split.comments;
  art.ice = SauceIce(split.record);
  art.letterSpacing = SauceLetterSpacing(split.record);
  art.aspect = SauceAspect(split.record);
  art.fontName = split.record.tInfoS;
}

SauceSplit ReadSauce(std::span<const uint8_t> bytes, bool ignore, Art& art) {
  SauceSplit split = SplitSauce(bytes);
  if (!split.hasRecord) return split;
  if (ignore) {
    // The record is still no part of the art.
    if (!split.warning.empty()) art.AddWarning(split.warning);
    return split;
  }
  if (const std::string fault = SauceFault(split.record); !fault.empty()) {
    if (!split.warning.empty()) art.AddWarning(split.warning);
    art.AddWarning("the SAUCE record is malformed (it gives " + fault + "); it is ignored");
    return split;
  }
  split.use = true;
  TakeSauce(split, art);
  return split;
}

}  // namespace importer
