// The one JSON string writer of replay's dumps and list --json: every text, whatever bytes it
// holds, reads back as itself through a JSON parser.
#include "console/pc/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

TEST(JsonString, EveryTextReadsBackAsItself) {
  std::string everyControl;
  for (int c = 1; c < 0x20; ++c) everyControl += static_cast<char>(c);
  const std::string cases[] = {
      "",
      "plain title",
      "\"quoted\" and back\\slash",
      everyControl,
      std::string("nul\0here", 8),
      "del\x7f and \xe2\x96\x88\xe2\x96\x91 blocks, caf\xc3\xa9",
      "\x1b[2J\x1b]52;c;SGVsbG8=\x07",
  };
  for (const std::string& text : cases) {
    std::string out;
    pc::AppendJsonString(out, text);
    SCOPED_TRACE(out);
    const nlohmann::json parsed = nlohmann::json::parse(out);
    ASSERT_TRUE(parsed.is_string());
    EXPECT_EQ(parsed.get<std::string>(), text);
    for (const char c : out) EXPECT_GE(static_cast<uint8_t>(c), 0x20) << "a raw control";
  }
}

}  // namespace
