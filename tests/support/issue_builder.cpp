#include "tests/support/issue_builder.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

namespace testing_support {

std::vector<uint8_t> NumberedBody(int lines, uint8_t attr) {
  std::vector<uint8_t> body;
  for (int k = 1; k <= lines; ++k) {
    const std::string label = "line " + std::to_string(k);
    for (int c = 0; c < 80; ++c) {
      const bool inLabel = c < static_cast<int>(label.size());
      body.push_back(static_cast<uint8_t>(inLabel ? label[c] : '.'));
      body.push_back(inLabel ? attr : 0x07);
    }
  }
  return body;
}

std::vector<uint8_t> BuildIssue(const std::vector<FixtureEntry>& entries) {
  static const uint8_t kTag[9] = {0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56};
  std::vector<uint8_t> out(entries.size() * 84, 0);
  // Bodies start where the directory ends: with two entries the first is at 168, and if it holds
  // 160 bytes the second is at 328.
  uint32_t offset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* r = out.data() + i * 84;
    std::copy(kTag, kTag + 9, r);
    const FixtureEntry& e = entries[i];
    r[9] = static_cast<uint8_t>(e.title.size());
    // Copying stops at 30 bytes, so a long title cannot run into the author's length byte at 40.
    std::copy(e.title.begin(), e.title.begin() + std::min<size_t>(e.title.size(), 30), r + 10);
    r[40] = static_cast<uint8_t>(e.author.size());
    std::copy(e.author.begin(), e.author.begin() + std::min<size_t>(e.author.size(), 34), r + 41);
    r[75] = e.kind;
    const uint32_t size = static_cast<uint32_t>(e.body.size());
    // Both numbers are stored low byte first: offset 168 becomes A8 00 00 00.
    for (int b = 0; b < 4; ++b) {
      r[76 + b] = static_cast<uint8_t>(offset >> (8 * b));
      r[80 + b] = static_cast<uint8_t>(size >> (8 * b));
    }
    offset += size;
  }
  for (const FixtureEntry& e : entries) out.insert(out.end(), e.body.begin(), e.body.end());
  return out;
}

void WriteIssue(const std::filesystem::path& dir, const std::vector<FixtureEntry>& entries) {
  const std::vector<uint8_t> bytes = BuildIssue(entries);
  std::ofstream(dir / "ARTICLES.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  // The process id keeps parallel test programs apart, the counter the objects within one.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("movra-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // An earlier process with the same id may have left a folder of this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code a failed removal is ignored; an exception leaving a destructor would end
  // the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
