// The writing side of the ARTICLES.DAT format: one directory record encoded from its fields,
// and a whole file laid out from its entries. The record layout is taken from the reader's own
// constants (articles/articles.h), so the format is named in one place.
//
// Bodies follow the directory in entry order. The reader counts records from offset 0 until
// one lacks the tag, reading 84 bytes each time, so the bytes after the directory must either
// be none at all or at least one whole record that does not open with the tag. Layout pads the
// end of a short tail with zero bytes, and puts one zero byte before the bodies when the first
// of them would open with the tag.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "articles/articles.h"

namespace kit {

// One entry as it goes into the file: title and author already in code page 437.
struct IssueEntry {
  std::string title;
  std::string author;
  uint8_t kind = 0;
  std::vector<uint8_t> body;
};

using EntryRecord = std::array<uint8_t, articles::kEntrySize>;

// The 84 bytes of a directory record. Title and author must fit their fields (30 and 34
// bytes); the unused bytes of each field are zero.
EntryRecord EncodeEntry(const std::string& title, const std::string& author, uint8_t kind,
                        uint32_t bodyOffset, uint32_t bodySize);

// The bytes of a whole ARTICLES.DAT. The entries must already be within the format's limits
// (at most 255, fields that fit, bodies of at most 65,535 bytes).
std::vector<uint8_t> LayoutIssue(std::span<const IssueEntry> entries);

// The same bytes handed to `write` in file order, a record or a body at a time, so that a
// caller that only compares or streams them never holds the whole file.
using ByteSink = std::function<void(std::span<const uint8_t>)>;
void LayoutIssue(std::span<const IssueEntry> entries, const ByteSink& write);

// The most bytes a body may have: BodySize is read as 16 bits by the reader.
constexpr uint32_t kMaxBodySize = 65535;

}  // namespace kit
