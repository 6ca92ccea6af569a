// Writing the kit's output files whole or not at all, beside reading its input files
// (files/files.h). A file is written under a hidden
// temporary name in its folder and renamed into place, so a reader of the old file never sees
// half of the new one; the temporary file is removed when the write fails and when the process
// is ended by SIGINT, SIGTERM or SIGHUP while it exists. A file that is replaced keeps its
// mode (and its owner where the process may give it); a new file gets the umask's. A target that is
// not a regular file (a device such as /dev/null, a pipe) is written directly, since it cannot be
// replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace files {

// Writes `bytes` to `path`. Returns false with the reason in `error` ("cannot write 'x': No
// space left on device"), leaving `path` as it was and no temporary file behind.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error);

// Writes all of `bytes` to the open descriptor `fd`, going on after interruptions and short
// writes. Returns false with errno set.
bool WriteAll(int fd, std::span<const uint8_t> bytes);

}  // namespace files
