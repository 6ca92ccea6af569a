// The table and the JSON form of a directory.
#include "tools/kit/listing.h"

#include "console/pc/json.h"
#include "tools/kit/text.h"

namespace kit {

namespace {

// Texts are padded in code page 437, where every character is one byte and one column.
std::string Padded(std::string_view cp437, size_t width) {
  std::string s(cp437);
  // A text longer than the width is not cut; it pushes the rest of its row to the right.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return Cp437ToUtf8(s);
}

// Pads on the left, so "42" in a width of 5 gets three blanks before it. A longer number is kept
// whole.
std::string Right(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::string FormatTable(const DirectoryScan& scan) {
  // The gaps in the heading match the widths used for the rows below: 5 for the index, 7 for the
  // kind, 8 for the offset, 5 for size and lines, with two blanks between columns. Change them
  // together.
  std::string out = "index  kind     " + Padded("title", articles::kTitleMax) + "  " +
                    Padded("author", articles::kAuthorMax) + "    offset   size  lines\n";
  for (const ScannedEntry& e : scan.entries) {
    out += Right(std::to_string(e.index), 5) + "  " + Padded(KindName(e.entry.Kind), 7) + "  " +
           Padded(e.entry.Title.View(), articles::kTitleMax) + "  " +
           Padded(e.entry.Author.View(), articles::kAuthorMax) + "  " +
           Right(std::to_string(e.entry.BodyOffset), 8) + "  " +
           Right(std::to_string(e.entry.BodySize), 5) + "  " +
           Right(std::to_string(articles::LineCount(e.entry.BodySize)), 5) + "\n";
  }
  return out;
}

std::string FormatJson(const DirectoryScan& scan) {
  std::string out = "{\"entries\": [";
  for (const ScannedEntry& e : scan.entries) {
    // Index 0 stands for the first entry, which takes no comma before it; this relies on the scan
    // numbering its entries from 0.
    out += e.index == 0 ? "\n  " : ",\n  ";
    out += "{\"index\": " + std::to_string(e.index) +
           ", \"kind\": " + std::to_string(e.entry.Kind) + ", \"kindName\": ";
    pc::AppendJsonString(out, KindName(e.entry.Kind));
    out += ", \"title\": ";
    pc::AppendJsonString(out, Cp437ToUtf8(e.entry.Title.View()));
    out += ", \"author\": ";
    pc::AppendJsonString(out, Cp437ToUtf8(e.entry.Author.View()));
    out += ", \"offset\": " + std::to_string(e.entry.BodyOffset) +
           ", \"size\": " + std::to_string(e.entry.BodySize) +
           ", \"lines\": " + std::to_string(articles::LineCount(e.entry.BodySize)) + "}";
  }
  // Without entries the brackets close on the same line, giving {"entries": []}.
  out += scan.entries.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace kit
