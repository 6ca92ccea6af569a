// The option parser accepts the GNU forms and refuses the rest with the GNU wording; outside
// text is made printable.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Feeds lists of words to cli::Parse and compares either a flattened form of the result or the
// exact error text; integer conversion and cli::Printable are called directly. Most parsing tests
// share the four specs below, which mix options with and without a value and with and without a
// short letter. "strict" and "scale" both start with "s", which makes "--s" ambiguous, while
// "--out" can only be "output". The range test brings its own specs, since these carry no bounds.
constexpr std::array<cli::OptionSpec, 4> kSpecs{{
    {"output", 'o', true},
    {"json", 0, false},
    {"strict", 's', false},
    {"scale", 0, true},
}};

// Every option given, as "name=value" joined by spaces, then "|" and the operands.
std::string Shape(const cli::ParsedArgs& p) {
  std::string s;
  // Each option leaves a space behind it, so the bar follows a space when there are options and
  // comes first when there are none. A flag has an empty value and shows as "json= ".
  for (const auto& [n, v] : p.options) s += n + "=" + v + " ";
  s += "|";
  for (const std::string& o : p.operands) s += " " + o;
  // Help is a field of its own, not an entry in the options, so "-h" alone gives "| +help".
  if (p.help) s += " +help";
  return s;
}

TEST(Options, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    const char* shape;
  };
  const Case cases[] = {
      {{"in.toml", "-o", "out.dat"}, "output=out.dat | in.toml"},
      {{"-oout.dat", "in.toml"}, "output=out.dat | in.toml"},
      {{"--output=out.dat", "in.toml"}, "output=out.dat | in.toml"},
      {{"--output", "out.dat", "in.toml"}, "output=out.dat | in.toml"},
      {{"--out=x", "a"}, "output=x | a"},       // an unambiguous abbreviation
      {{"-o", "-", "a"}, "output=- | a"},       // standard output is an operand-like value
      {{"-", "--json"}, "json= | -"},           // a lone dash is an operand
      {{"--", "--json", "-o"}, "| --json -o"},  // "--" ends the options
      {{"-so", "x"}, "strict= output=x |"},     // bundled flags, the last with its value
      {{"a", "--help", "b"}, "| a b +help"},
      {{"-h"}, "| +help"},
      {{"--scale=3", "--scale", "4"}, "scale=3 scale=4 |"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = cli::Parse(c.args, kSpecs, error);
    // The assertion stops the test before the empty result would be dereferenced on the next line.
    ASSERT_TRUE(parsed) << c.shape << ": " << error;
    EXPECT_EQ(Shape(*parsed), c.shape);
  }
}

TEST(Options, UsageErrorsInTheGnuWording) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // A long option is quoted without its "=value" part, so "--bogus=1" is reported as '--bogus'; a
  // short one is quoted as its bare letter.
  const Case cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-o"}, "option requires an argument -- 'o'"},
      {{"--output"}, "option '--output' requires an argument"},
      {{"--json=yes"}, "option '--json' doesn't allow an argument"},
      {{"--s"}, "option '--s' is ambiguous"},  // --strict or --scale
      // After an operand, where getopt_long has moved words about.
      {{"in.toml", "--bogus"}, "unrecognized option '--bogus'"},
      {{"in.toml", "out", "--json=1"}, "option '--json' doesn't allow an argument"},
      {{"in.toml", "--output"}, "option '--output' requires an argument"},
      {{"in.toml", "-x"}, "invalid option -- 'x'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(cli::Parse(c.args, kSpecs, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, OptionsFirstLeaveTheRestToASubcommand) {
  std::string error;
  // The first operand, "pack", ends option parsing, so "-o", "x" and "--bogus" stay operands. In
  // the default order "--bogus" would be refused even after an operand.
  const auto p = cli::Parse({"--json", "pack", "-o", "x", "--bogus"}, kSpecs, error,
                            cli::Order::kOptionsFirst);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(Shape(*p), "json= | pack -o x --bogus");
}

TEST(Options, ValuesAndCounts) {
  std::string error;
  const auto p = cli::Parse({"--scale=2", "--json", "--scale", "5"}, kSpecs, error);
  ASSERT_TRUE(p);
  // When an option is repeated the last value wins, here "5" over "2", while Count still sees
  // both.
  EXPECT_EQ(*p->Value("scale"), "5");
  EXPECT_EQ(p->Count("scale"), 2);
  EXPECT_TRUE(p->Has("json"));
  // An option that was not given yields a null pointer, so callers must test it before
  // dereferencing.
  EXPECT_EQ(p->Value("output"), nullptr);
}

TEST(Options, ANumberOutOfItsOptionsRangeIsAUsageError) {
  // The last two numbers are inclusive bounds: 1 and 16 pass, 0 and 17 fail. "name" has none, so
  // its "0" is accepted as plain text.
  constexpr cli::OptionSpec kRanged[] = {{"scale", 0, true, 1, 16}, {"name", 0, true}};
  struct Case {
    std::vector<std::string> args;
    const char* error;  // "" when the words parse
  };
  // The message gives the full name even when "--sc" was typed, and the rejected value appears in
  // printable form.
  const Case cases[] = {
      {{"--scale=1", "--name=0"}, ""},
      {{"--scale", "16"}, ""},
      {{"--scale", "0"}, "--scale needs a number from 1 to 16, not '0'"},
      {{"--sc=17"}, "--scale needs a number from 1 to 16, not '17'"},
      {{"--scale=two"}, "--scale needs a number from 1 to 16, not 'two'"},
      {{"--scale=\x1b[2J"}, "--scale needs a number from 1 to 16, not '\\e[2J'"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto p = cli::Parse(c.args, kRanged, error);
    // An empty expected text means the parse must succeed; the next check then requires that error
    // was left empty.
    EXPECT_EQ(p.has_value(), *c.error == 0) << c.args[0];
    EXPECT_EQ(error, c.error) << c.args[0];
  }
}

TEST(Options, Integers) {
  EXPECT_EQ(cli::ParseInteger("42", 1, 100), 42);
  EXPECT_EQ(cli::ParseInteger("-3", -5, 5), -3);
  // Leading blanks, trailing characters and exponents are refused, as are 0 and 101 outside 1 to
  // 100 and a twenty-digit number too large for 64 bits.
  for (const char* bad : {"", "4x", " 4", "101", "0", "1e3", "99999999999999999999"}) {
    EXPECT_FALSE(cli::ParseInteger(bad, 1, 100)) << bad;
  }
}

TEST(Printable, ControlCharactersAreShownNotSent) {
  struct Case {
    std::string in;
    const char* out;
  };
  // The explicit length 8 keeps the NUL inside the string. The CSI literal is split because
  // "\x9b2" would be read as one longer hex escape. Its two bytes C2 9B come out as the single
  // code \x9B.
  const Case cases[] = {
      {"plain title", "plain title"},
      {"caf\xc3\xa9 \xe2\x96\x88", "caf\xc3\xa9 \xe2\x96\x88"},  // UTF-8 stays as it is
      {"a\nb\tc", "a\\nb\\tc"},
      {"\x1b]52;c;SGVsbG8=\x07", "\\e]52;c;SGVsbG8=\\x07"},  // a clipboard write
      {"\x1b[2J", "\\e[2J"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"del\x7f", "del\\x7F"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\x9B2J"},           // C1 CSI written in UTF-8
      {"raw\x9b", "raw\\x9B"},  // a byte that is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(cli::Printable(c.in), c.out) << c.out;
}

}  // namespace
