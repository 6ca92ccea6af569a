// Directory records and the placement of bodies after the directory.
#include "tools/kit/layout.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutField(uint8_t* field, const std::string& text) {
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

}  // namespace

EntryRecord EncodeEntry(const std::string& title, const std::string& author, uint8_t kind,
                        uint32_t bodyOffset, uint32_t bodySize) {
  EntryRecord r{};
  std::copy(articles::EntryTag.begin(), articles::EntryTag.end(), r.begin() + articles::kTagOffset);
  PutField(r.data() + articles::kTitleOffset,
           title.substr(0, std::min<size_t>(title.size(), articles::kTitleMax)));
  PutField(r.data() + articles::kAuthorOffset,
           author.substr(0, std::min<size_t>(author.size(), articles::kAuthorMax)));
  r[articles::kKindOffset] = kind;
  PutLe32(r.data() + articles::kBodyOffsetOffset, bodyOffset);
  PutLe32(r.data() + articles::kBodySizeOffset, bodySize);
  return r;
}

std::vector<uint8_t> LayoutIssue(std::span<const IssueEntry> entries) {
  std::vector<uint8_t> tail;
  for (const IssueEntry& e : entries) tail.insert(tail.end(), e.body.begin(), e.body.end());
  if (!tail.empty() && tail.size() < articles::kEntrySize) tail.resize(articles::kEntrySize, 0);
  size_t lead = 0;
  if (tail.size() >= articles::kTagSize &&
      std::equal(articles::EntryTag.begin(), articles::EntryTag.end(), tail.begin())) {
    lead = 1;
  }

  const size_t directorySize = entries.size() * articles::kEntrySize;
  std::vector<uint8_t> out;
  out.reserve(directorySize + lead + tail.size());
  uint32_t offset = static_cast<uint32_t>(directorySize + lead);
  for (const IssueEntry& e : entries) {
    const uint32_t size = static_cast<uint32_t>(e.body.size());
    const EntryRecord r = EncodeEntry(e.title, e.author, e.kind, offset, size);
    out.insert(out.end(), r.begin(), r.end());
    offset += size;
  }
  out.insert(out.end(), lead, 0);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace kit
