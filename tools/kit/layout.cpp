// Directory records and the placement of bodies after the directory.
#include "tools/kit/layout.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  // Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 is stored as 04
  // 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes a length byte and then the text. Nothing here checks the length, so the caller must cut
// the text to its field first.
void PutField(uint8_t* field, const std::string& text) {
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

}  // namespace

EntryRecord EncodeEntry(const std::string& title, const std::string& author, uint8_t kind,
                        uint32_t bodyOffset, uint32_t bodySize) {
  // Starting from zeros is what leaves the unused end of each field zero.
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

void LayoutIssue(std::span<const IssueEntry> entries, const ByteSink& write) {
  size_t bodies = 0;
  for (const IssueEntry& e : entries) bodies += e.body.size();
  // Bodies of 50 bytes in all give a tail of 84, with 34 zeros at the end; no body bytes at all
  // give no tail.
  const size_t tailSize =
      bodies > 0 && bodies < articles::kEntrySize ? articles::kEntrySize : bodies;
  // The first tag-sized bytes of the tail: of the bodies in order, then of the padding.
  std::array<uint8_t, articles::kTagSize> start{};
  size_t taken = 0;
  for (const IssueEntry& e : entries) {
    // Very short bodies can spell the tag between them, so the bytes are gathered across bodies,
    // not from the first alone.
    for (size_t i = 0; i < e.body.size() && taken < start.size(); ++i) start[taken++] = e.body[i];
  }
  const size_t lead =
      tailSize >= articles::kTagSize &&
              std::equal(articles::EntryTag.begin(), articles::EntryTag.end(), start.begin())
          ? 1
          : 0;

  const size_t directorySize = entries.size() * articles::kEntrySize;
  // Offsets count from the start of the file: two entries give 168, or 169 with the lead byte. If
  // the first body has 320 bytes, the second starts at 488 or 489.
  uint32_t offset = static_cast<uint32_t>(directorySize + lead);
  for (const IssueEntry& e : entries) {
    const uint32_t size = static_cast<uint32_t>(e.body.size());
    const EntryRecord r = EncodeEntry(e.title, e.author, e.kind, offset, size);
    write(r);
    offset += size;
  }
  const std::array<uint8_t, articles::kEntrySize> zeros{};
  // The lead byte must go out between the records and the bodies, because the offsets already
  // written count it.
  write(std::span<const uint8_t>(zeros).first(lead));
  for (const IssueEntry& e : entries) write(e.body);
  write(std::span<const uint8_t>(zeros).first(tailSize - bodies));
}

std::vector<uint8_t> LayoutIssue(std::span<const IssueEntry> entries) {
  size_t total = 0;
  // A first pass only adds up the sizes, so the second can fill `out` without reallocating.
  LayoutIssue(entries, [&](std::span<const uint8_t> piece) { total += piece.size(); });
  std::vector<uint8_t> out;
  out.reserve(total);
  LayoutIssue(entries, [&](std::span<const uint8_t> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
  });
  return out;
}

}  // namespace kit
