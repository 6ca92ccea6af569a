// The kit's file reading: open without blocking, check what the name is, then read.
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace files {

namespace {

// An open file that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// What a name that is not a regular file is, for messages.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder, not a regular file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string SizeText(uint64_t bytes) {
  return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                : std::to_string(bytes) + " bytes";
}

// Opens `path` for reading and checks that it is a regular file. The open does not wait: a
// FIFO without a writer would otherwise block it until one comes.
int OpenRegular(const std::filesystem::path& path, uint64_t& size, std::string& error) {
  const std::string name = path.string();
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = name + " is " + KindOf(info.st_mode);
    close(fd);
    return -1;
  }
  size = static_cast<uint64_t>(info.st_size);
  return fd;
}

}  // namespace

bool MayReplace(const std::filesystem::path& path, std::string& error) {
  const std::string name = path.string();
  struct stat info {};
  if (lstat(name.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISREG(info.st_mode)) return true;
  error = name + " is " +
          (S_ISLNK(info.st_mode) ? "a symbolic link, not a regular file" : KindOf(info.st_mode));
  return false;
}

namespace {

// Reads up to `count` bytes into `out` from `offset` (the file's start unless given),
// stopping early at its end. Returns the number read, or -1 with errno set.
int64_t ReadUpTo(int fd, uint8_t* out, size_t count, uint64_t offset = 0) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path, std::string& error,
                                             uint64_t limit) {
  uint64_t size = 0;
  const Descriptor fd(OpenRegular(path, size, error));
  if (fd.Get() < 0) return std::nullopt;
  if (size > limit) {
    error = path.string() + " is " + std::to_string(size) + " bytes, more than the " +
            SizeText(limit) + " the kit reads";
    return std::nullopt;
  }
  // One byte more than the size is asked for, so a file that grew since it was looked at is
  // caught rather than cut short.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
  const int64_t got = ReadUpTo(fd.Get(), bytes.data(), bytes.size());
  if (got < 0) {
    error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (static_cast<uint64_t>(got) > size) {
    error = "cannot read " + path.string() + ": it grew while it was being read";
    return std::nullopt;
  }
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

std::optional<FileHead> ReadFileHead(const std::filesystem::path& path, size_t count,
                                     std::string& error) {
  FileHead head;
  const Descriptor fd(OpenRegular(path, head.size, error));
  if (fd.Get() < 0) return std::nullopt;
  head.bytes.resize(static_cast<size_t>(std::min<uint64_t>(count, head.size)));
  const int64_t got = ReadUpTo(fd.Get(), head.bytes.data(), head.bytes.size());
  if (got < 0) {
    error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  head.bytes.resize(static_cast<size_t>(got));
  return head;
}

std::optional<OpenFile> OpenFile::Open(const std::filesystem::path& path, std::string& error) {
  uint64_t size = 0;
  const int fd = OpenRegular(path, size, error);
  if (fd < 0) return std::nullopt;
  return OpenFile(fd, size, path.string());
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), name_(std::move(other.name_)) {
  other.fd_ = -1;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) close(fd_);
}

bool OpenFile::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string& error) const {
  const int64_t got = ReadUpTo(fd_, out.data(), out.size(), offset);
  if (got < 0) {
    error = "cannot read " + name_ + ": " + std::strerror(errno);
    return false;
  }
  if (static_cast<size_t>(got) < out.size()) {
    error = "cannot read " + name_ + ": it ends at byte " + std::to_string(offset + got) +
            ", before the " + std::to_string(out.size()) + " bytes from offset " +
            std::to_string(offset);
    return false;
  }
  return true;
}

}  // namespace files
