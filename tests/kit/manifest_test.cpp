// The manifest reader on text the TOML library cannot be given: a non-ASCII character where
// only ASCII may stand (outside strings and comments, or right after a backslash in a
// multi-line string) is an error at its line and column before the library sees it, and the
// same characters anywhere text may hold them still read as written.
#include "tools/kit/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KitManifest, NonAsciiWhereTomlAllowsOnlyAsciiIsAnErrorAtItsPlace) {
  const struct {
    const char* text;
    const char* place;  // empty: the manifest reads without an error
    const char* says;
  } kCases[] = {
      {"d=\xCA\x9B|1=", "m.toml:1:3", "U+029B outside a string or comment"},
      {"[[entry]]\ntitle = caf\xC3\xA9\n", "m.toml:2:12", "U+00E9 outside a string"},
      {"[[entry]]\n\xE3\x80\x81 = 1\n", "m.toml:2:1", "U+3001 outside a string"},
      {"[[entry]]\ntitle = \"\"\"a\\\n   \xC3\xA9\"\"\"\n", "m.toml:3:4",
       "U+00E9 right after a backslash in a multi-line string"},
      {"[[entry]]\ntitle = \"\"\"\\\xC3\xA9\"\"\"\n", "m.toml:2:13",
       "U+00E9 right after a backslash"},
      {"#\nt=1\"WelcomeA\xD1\x9B\"\n", "m.toml:2:13", "U+045B outside a string"},
      {"t = \"a\"\xC3\xA9\n", "m.toml:1:8", "U+00E9 outside a string"},
      {"e=082%.'a\xEF\xBB\xBF'\n", "m.toml:1:10", "U+FEFF outside a string"},
      {"D=[37[[\"\"\"zV\xEF\xBB\xB5t\"\"\"\n", "m.toml:1:13", "U+FEF5 outside a string"},
      {"n='''''''\xEF\xB3\xBF%\n", "m.toml:1:10", "U+FCFF outside a string"},
      {"n = \"\"\"a\"\"\"\"\"\xC3\xA9\n", "m.toml:1:14", "U+00E9 outside a string"},
      {"a = [\"caf\xC3\xA9\", [ 'x\xC3\xA9' ], {k = \"\xC3\xA9\"}]\n", "", ""},
      {"[entry.\"caf\xC3\xA9\"]\nsite.\"caf\xC3\xA9\" = 1\n", "", ""},
      {"# caf\xC3\xA9 \xCA\x9B\n[[entry]]\ntitle = \"caf\xC3\xA9\"\nauthor = 'v\xC3\xA9'\n"
       "kind = \"article\"\nsource = \"\"\"a\xCA\x9B\\\\\xC3\xA9\"\"\"\n",
       "", ""},
      {"[[entry]]\ntitle = '''\xCA\x9B\\\xCA\x9B'''\nkind = 1 # \xC3\xA9\nsource = "
       "\"\\\\\xC3\xA9\"\n",
       "", ""},
  };
  for (const auto& c : kCases) {
    const kit::ParsedManifest parsed = kit::ParseManifest(c.text, "m.toml");
    if (std::string(c.place).empty()) {
      // TOML as the library reads it: whatever the manifest's own errors, none about this.
      EXPECT_TRUE(parsed.syntaxOk) << c.text;
      for (const kit::Message& m : parsed.errors) {
        EXPECT_EQ(m.text.find("U+"), std::string::npos) << c.text << ": " << m.text;
      }
      continue;
    }
    ASSERT_EQ(parsed.errors.size(), 1u) << c.text;
    EXPECT_EQ(parsed.errors[0].place, c.place) << c.text;
    EXPECT_NE(parsed.errors[0].text.find(c.says), std::string::npos) << parsed.errors[0].text;
  }
}

}  // namespace
