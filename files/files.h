// Reading the kit's input files: sources, manifests and ARTICLES.DAT files. Every one is read
// with a single read of the whole file (or of the part that is wanted) into memory, or kept
// open to be read in pieces, and only when it is a regular file (of bounded size, when it is
// read whole), so a device, a FIFO or a folder named as a source is refused with its name
// instead of being read until memory runs out or waited on for ever.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace files {

// The largest file the kit reads: 64 MiB. The biggest ARTICLES.DAT the packer can make (255
// bodies of 65,535 bytes after a full directory) is 16.7 MB, and the tallest picture the
// importers take (importer::kMaxRows rows) comes from a few megabytes of ANSI even when every
// cell carries its own colour codes, so anything larger is not meant for the kit.
constexpr uint64_t kMaxFileSize = uint64_t{64} << 20;

// The whole of the regular file at `path`, or nothing with a reason naming the file in
// `error`: it is missing or unreadable, not a regular file, or larger than `limit` bytes.
std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path, std::string& error,
                                             uint64_t limit = kMaxFileSize);

// The start of a file: its first `count` bytes (all of it when it is shorter).
struct FileHead {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;  // the size of the whole file
};

// The first `count` bytes of the regular file at `path` and its size, refused as ReadFile
// refuses; the rest of the file is not read, so its size is not bounded.
std::optional<FileHead> ReadFileHead(const std::filesystem::path& path, size_t count,
                                     std::string& error);

// Whether a writer may put a file of its own at `path`: nothing is there, or a regular file.
// A symbolic link (whose target the write would reach), a FIFO (which would hold the writer
// until a reader came), a device or a folder is refused with a reason naming it in `error`.
bool MayReplace(const std::filesystem::path& path, std::string& error);

// A regular file kept open to be read in pieces where it is too large to hold at once:
// refused as ReadFile refuses, whatever its size.
class OpenFile {
 public:
  static std::optional<OpenFile> Open(const std::filesystem::path& path, std::string& error);
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) = delete;
  OpenFile(const OpenFile&) = delete;
  ~OpenFile();
  uint64_t Size() const { return size_; }
  // Fills `out` from `offset`. False with the reason in `error` when the file ends first or
  // the read fails.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string& error) const;

 private:
  OpenFile(int fd, uint64_t size, std::string name)
      : fd_(fd), size_(size), name_(std::move(name)) {}
  int fd_;
  uint64_t size_;
  std::string name_;
};

}  // namespace files
