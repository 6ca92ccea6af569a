// The directory read from a file, a body's bytes, and how entries are named in messages
// (the scan itself is scan.cpp).
#include "tools/kit/directory.h"

#include "files/files.h"
#include "tools/kit/layout.h"
#include "tools/kit/text.h"

namespace kit {

std::optional<DirectoryScan> ReadDirectory(const std::filesystem::path& path, std::string& error) {
  // 255 records of 84 bytes, 21,420 in all, are the most a directory can hold.
  const size_t directoryBytes = static_cast<size_t>(articles::kMaxEntries) * articles::kEntrySize;
  const std::optional<files::FileHead> head = files::ReadFileHead(path, directoryBytes, error);
  if (!head) return std::nullopt;
  return ScanDirectory(head->bytes, head->size);
}

bool BodyInFile(uint64_t fileSize, const ScannedEntry& e, std::string& error) {
  const uint64_t offset = e.entry.BodyOffset;
  const uint32_t loaded = articles::LoadedBodySize(e.entry.BodySize);
  // The reader seeks to the offset and reads the lower 16 bits' worth of bytes: nothing to
  // read is no error wherever the offset points.
  if (loaded == 0 || offset + loaded <= fileSize) return true;
  error = "its body (offset " + std::to_string(offset) + ", " + std::to_string(loaded) +
          " bytes) runs past the end of the file (" + std::to_string(fileSize) + " bytes)";
  return false;
}

std::span<const uint8_t> BodyBytes(std::span<const uint8_t> file, const ScannedEntry& e,
                                   std::string& error) {
  const uint32_t loaded = articles::LoadedBodySize(e.entry.BodySize);
  // Leaves error alone for an empty body, so callers must start with an empty error and test that,
  // not the span.
  if (loaded == 0 || !BodyInFile(file.size(), e, error)) return {};
  return file.subspan(e.entry.BodyOffset, loaded);
}

std::string KindName(uint8_t kind) {
  switch (kind) {
    case 0:
      return "news";
    case articles::kKindArticle:
      return "article";
    case 2:
      return "picture";
    case articles::kKindReview:
      return "review";
    case 4:
      return "logo";
    default:
      return std::to_string(kind);
  }
}

std::string EntryLabel(const ScannedEntry& e) {
  return "entry " + std::to_string(e.index) + " \"" + Cp437ToUtf8(e.entry.Title.View()) + "\"";
}

}  // namespace kit
