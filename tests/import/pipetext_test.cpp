// The colour-coded text importer: codes, encodings, the two layouts and their errors.
#include "tools/import/pipetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/import/fixtures.h"

namespace {

using import_test::Attr;
using import_test::Char;
using importer::Art;
using importer::ImportPipeText;
using importer::PipeTextOptions;
using importer::TextEncoding;
using importer::TextLayout;

// The characters of a row without its trailing blanks.
std::string RowText(const Art& art, int row) {
  // Char takes columns and rows counted from 1, so the loop runs from 1 to kColumns inclusive.
  // Char reads with at(), so asking for a row the art does not have throws instead of reading
  // stray memory.
  std::string s;
  for (int c = 1; c <= importer::kColumns; ++c) s += static_cast<char>(Char(art, c, row));
  // On a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
  // is the empty string. Leading blanks stay, which the indentation case of the word-wrap test
  // relies on.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Blank rows are kept as empty strings, so comparing the whole list also catches a row too many or
// too few.
std::vector<std::string> Rows(const Art& art) {
  std::vector<std::string> rows;
  for (int r = 1; r <= art.RowCount(); ++r) rows.push_back(RowText(art, r));
  return rows;
}

// Every form a bar can take: the codes pack to their cells, and every other bar is an error at
// its line and column (characters counted from 1), so that nothing is lost without a word.
TEST(ImportPipeText, EveryFormOfABar) {
  struct Case {
    const char* name;
    std::string text;
    TextEncoding encoding;
    std::string row;                  // the first row's text, when the text packs
    std::vector<uint8_t> attributes;  // its first cells' attributes
    int line, column;                 // where the error is, when it does not
    std::string error;
  };
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  const std::vector<Case> cases = {
      {"two digits", "|14Hi|31X", kUtf8, "HiX", {14, 14, 31}, 0, 0, ""},
      {"the lowest and highest", "|00a|99b", kUtf8, "ab", {0, 99}, 0, 0, ""},
      {"a code cut short by the end", "|07a|7", kUtf8, "", {}, 1, 5, "'|7' is not a colour code"},
      {"a doubled bar is a bar", "a||b", kUtf8, "a|b", {7, 7, 7}, 0, 0, ""},
      {"a bar in the colour it stands in", "|12||", kUtf8, "|", {12}, 0, 0, ""},
      {"a bar, then a code", "|||15x", kUtf8, "|x", {7, 15}, 0, 0, ""},
      {"any attribute in hexadecimal",
       "|#1Ea|#cfb|#FFc",
       kUtf8,
       "abc",
       {0x1E, 0xCF, 0xFF},
       0,
       0,
       ""},
      {"a stray bar",
       "pipe alone | here",
       kUtf8,
       "",
       {},
       1,
       12,
       "'| ' is not a colour code: a bar starts |NN (attribute NN, 00 to 99) or |#HH (any "
       "attribute, in hexadecimal), and || writes a bar"},
      {"one digit",
       "|4Bad code",
       kUtf8,
       "",
       {},
       1,
       1,
       "'|4B' is not a colour code: a code has two digits (|04 for attribute 4)"},
      {"one digit at the end of a line",
       "ab|4\nnext",
       kUtf8,
       "",
       {},
       1,
       3,
       "'|4' is not a colour code"},
      {"a bar at the end of a line",
       "fine\nend|\n",
       kUtf8,
       "",
       {},
       2,
       4,
       "a bar at the end of a line starts no colour code; || writes a bar"},
      {"a bar at the end of the text", "end|", kUtf8, "", {}, 1, 4, "at the end of a line"},
      {"hexadecimal needs two digits",
       "|#1",
       kUtf8,
       "",
       {},
       1,
       1,
       "'|#1' is not a colour code: |# takes two hexadecimal digits (|#1E for yellow on blue)"},
      {"hexadecimal digits only", "x|#G0", kUtf8, "", {}, 1, 2, "'|#G0' is not a colour code"},
      {"a blank before the digit", "| 4", kUtf8, "", {}, 1, 1, "'| ' is not a colour code"},
      {"a dollar sign", "|$F", kUtf8, "", {}, 1, 1, "'|$' is not a colour code"},
      {"a sign", "|+5", kUtf8, "", {}, 1, 1, "'|+' is not a colour code"},
      {"columns count characters", "\xC3\xA9\xE2\x96\x91|x", kUtf8, "", {}, 1, 3, "'|x'"},
      {"a tab is one column", "\t|x", kUtf8, "", {}, 1, 2, "'|x'"},
      {"the byte-order mark is none", "\xEF\xBB\xBF|x", kUtf8, "", {}, 1, 1, "'|x'"},
      {"code page 437 bytes",
       "\xB0|\xB1",
       TextEncoding::kCp437,
       "",
       {},
       1,
       2,
       "'|\xE2\x96\x92' is not a colour code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeTextOptions options;
    options.encoding = c.encoding;
    const Art art = ImportPipeText(c.text, options);
    if (c.error.empty()) {
      ASSERT_TRUE(art.Ok()) << art.Error();
      EXPECT_EQ(RowText(art, 1), c.row);
      for (size_t i = 0; i < c.attributes.size(); ++i) {
        EXPECT_EQ(Attr(art, static_cast<int>(i) + 1, 1), c.attributes[i]) << "cell " << i + 1;
      }
    } else {
      EXPECT_FALSE(art.Ok());
      EXPECT_TRUE(art.rows.empty());
      EXPECT_EQ(art.errors.at(0).line, c.line);
      EXPECT_EQ(art.errors.at(0).column, c.column);
      EXPECT_NE(art.Error().find(c.error), std::string::npos) << art.Error();
    }
  }
}

TEST(ImportPipeText, TheAttributeCarriesAcrossLines) {
  const Art art = ImportPipeText("|12a\nb|07c\n");
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(Attr(art, 1, 2), 12);
  EXPECT_EQ(Attr(art, 2, 2), 7);
  EXPECT_EQ(Attr(art, 3, 2), 7) << "cells after the text are blank on attribute 7";
  EXPECT_EQ(Char(art, 3, 2), ' ');
}

TEST(ImportPipeText, StartsInTheGivenAttribute) {
  PipeTextOptions options;
  // 0x1E differs from the 7 that uncoloured text gets by default, so the check fails if the option
  // is ignored.
  options.attribute = 0x1E;
  const Art art = ImportPipeText("A", options);
  EXPECT_EQ(Attr(art, 1, 1), 0x1E);
}

TEST(ImportPipeText, MapsUtf8ToCodePage437) {
  const Art art = ImportPipeText(
      "\xEF\xBB\xBF"
      "caf\xC3\xA9 \xE2\x96\x91\xE2\x96\x88\r\n\xCE\xA3\t!");
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.RowCount(), 2);
  EXPECT_EQ(Char(art, 1, 1), 'c') << "the byte-order mark takes no cell";
  EXPECT_EQ(Char(art, 4, 1), 0x82);
  EXPECT_EQ(Char(art, 6, 1), 0xB0);
  EXPECT_EQ(Char(art, 7, 1), 0xDB);
  EXPECT_EQ(Char(art, 8, 1), ' ') << "the CR of CR LF takes no cell";
  EXPECT_EQ(Char(art, 1, 2), 0xE4);
  EXPECT_EQ(Char(art, 9, 2), '!') << "a tab goes to the next multiple of 8";
}

TEST(ImportPipeText, TakesCodePage437Bytes) {
  PipeTextOptions options;
  options.encoding = TextEncoding::kCp437;
  const Art art = ImportPipeText(
      "\xB0\xDB\x82|12\x01\n\x1A"
      "after",
      options);
  ASSERT_TRUE(art.Ok()) << art.Error();
  EXPECT_EQ(art.RowCount(), 1) << "nothing after the end-of-file mark";
  EXPECT_EQ(Char(art, 1, 1), 0xB0);
  EXPECT_EQ(Char(art, 3, 1), 0x82);
  EXPECT_EQ(Char(art, 4, 1), 0x01);
  EXPECT_EQ(Attr(art, 4, 1), 12);
}

TEST(ImportPipeText, ErrorsNameTheLineAndColumn) {
  struct Case {
    const char* name;
    std::string text;
    int line, column;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no code page 437 form", "ok\nab\xE2\x82\xAC", 2, 3, "U+20AC has no code page 437 form"},
      {"a control character", "a\x1b", 1, 2, "U+001B"},
      {"a stray continuation byte", "\x80", 1, 1, "byte 0x80 is not valid UTF-8"},
      {"a cut sequence", "abc\n\nxy\xC3", 3, 3, "byte 0xC3"},
      {"an overlong form", "\xC0\xAF", 1, 1, "not valid UTF-8"},
      {"a surrogate", "a\xED\xA0\x80", 1, 2, "not valid UTF-8"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 1, 1, "not valid UTF-8"},
      {"columns count characters", "\xC3\xA9\xC3\xA9\xFF", 1, 3, "byte 0xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Art art = ImportPipeText(c.text);
    EXPECT_FALSE(art.Ok());
    EXPECT_NE(art.Error().find(c.want), std::string::npos) << art.Error();
    EXPECT_EQ(art.errors.at(0).line, c.line);
    EXPECT_EQ(art.errors.at(0).column, c.column);
    EXPECT_TRUE(art.rows.empty());
  }
}

TEST(ImportPipeText, LinesAsWrittenRefuseALineWiderThanARow) {
  const std::string full(80, 'a');
  EXPECT_TRUE(ImportPipeText(full + "\n|15" + full).Ok()) << "colour codes take no cell";
  const Art art = ImportPipeText("short\n" + full + "b");
  EXPECT_FALSE(art.Ok());
  EXPECT_NE(art.Error().find("the line is 81 cells wide; a row holds 80"), std::string::npos)
      << art.Error();
  EXPECT_EQ(art.errors.at(0).line, 2);
}

TEST(ImportPipeText, RowCounts) {
  struct Case {
    std::string text;
    int rows;
  };
  // A line feed ends a line and does not start another: "a" and "a\n" both give one row, while
  // "a\n\n" gives two because the second line is empty. Empty text still gives one row, and CR LF
  // counts as a single break.
  for (const Case& c : {Case{"", 1}, Case{"a", 1}, Case{"a\n", 1}, Case{"a\n\n", 2},
                        Case{"\n\nb", 3}, Case{"a\r\nb\r\n", 2}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ImportPipeText(c.text).RowCount(), c.rows);
  }
}

TEST(ImportPipeText, WordWrapBreaksAtBlanks) {
  const std::string w10 = "abcdefghi ";  // nine letters and a blank
  std::string eight_words;
  for (int i = 0; i < 8; ++i) eight_words += w10;
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"short line", "one two", {"one two"}},
      {"exactly 80", std::string(80, 'x'), {std::string(80, 'x')}},
      {"break before the word that does not fit",
       eight_words + "end",
       {eight_words.substr(0, 79), "end"}},
      {"a blank right after column 80",
       std::string(80, 'x') + " next",
       {std::string(80, 'x'), "next"}},
      {"a word wider than a row is split",
       std::string(85, 'y'),
       {std::string(80, 'y'), std::string(5, 'y')}},
      {"blanks at the break are dropped",
       std::string(78, 'z') + "     tail",
       {std::string(78, 'z'), "tail"}},
      {"indentation is kept", "    indented", {"    indented"}},
      {"empty lines are empty rows", "a\n\nb", {"a", "", "b"}},
      {"paragraphs wrap separately", eight_words + "p\nq", {eight_words.substr(0, 79), "p", "q"}},
  };
  PipeTextOptions options;
  options.layout = TextLayout::kWrap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Art art = ImportPipeText(c.text, options);
    ASSERT_TRUE(art.Ok()) << art.Error();
    EXPECT_EQ(Rows(art), c.rows);
  }
}

TEST(ImportPipeText, WordWrapKeepsColoursOnTheirWords) {
  PipeTextOptions options;
  options.layout = TextLayout::kWrap;
  const Art art = ImportPipeText(std::string(77, 'a') + " |12red word", options);
  ASSERT_TRUE(art.Ok()) << art.Error();
  ASSERT_EQ(art.RowCount(), 2);
  EXPECT_EQ(RowText(art, 2), "red word");
  EXPECT_EQ(Attr(art, 1, 2), 12);
  EXPECT_EQ(Char(art, 78, 1), ' ') << "the blank at the break is dropped";
  EXPECT_EQ(Attr(art, 78, 1), 7);
}

// What a word processor writes for quotes, dashes, three dots and a blank is written plainly,
// with one warning a line at the first such character saying what each became; colour codes
// and errors after them are still placed at the source's own column.
TEST(ImportPipeText, TypographicPunctuationIsWrittenPlainlyWithAWarningALine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
    struct Warned {
      int line, column;
      std::vector<std::string> says;  // one for each character the line's warning names
    };
    std::vector<Warned> warned;
  };
  const std::vector<Case> cases = {
      {"left single quote", "a\u2018b", {"a'b"}, {{1, 2, {"U+2018 (left single quote) became '"}}}},
      {"right single quote", "it\u2019s", {"it's"}, {{1, 3, {"U+2019 (right single quote)"}}}},
      {"left double quote", "\u201Cx", {"\"x"}, {{1, 1, {"U+201C (left double quote) became \""}}}},
      {"right double quote", "x\u201D", {"x\""}, {{1, 2, {"U+201D (right double quote)"}}}},
      {"en dash", "1\u20132", {"1-2"}, {{1, 2, {"U+2013 (en dash) became -"}}}},
      {"em dash", "a\u2014b", {"a--b"}, {{1, 2, {"U+2014 (em dash) became --"}}}},
      {"ellipsis", "so\u2026", {"so..."}, {{1, 3, {"U+2026 (ellipsis) became ..."}}}},
      {"no-break space",
       "10\u00A0km",
       {"10 km"},
       {{1, 3, {"U+00A0 (no-break space) became a blank"}}}},
      {"several on a line, said once at the first",
       "|14\u201CHi\u201D \u2014 \u201Cbye\u201D\u2026",
       {"\"Hi\" -- \"bye\"..."},
       {{1, 4, {"U+201C", "U+201D", "U+2014", "U+2026"}}}},
      {"each line its own warning",
       "plain\n\u2019a\nb \u2013 c\u2014",
       {"plain", "'a", "b - c--"},
       {{2, 1, {"U+2019"}}, {3, 3, {"U+2013", "U+2014"}}}},
      {"after the byte-order mark", "\xEF\xBB\xBFx\u2019", {"x'"}, {{1, 2, {"U+2019"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Art art = ImportPipeText(c.text);
    ASSERT_TRUE(art.Ok()) << art.Error();
    EXPECT_EQ(Rows(art), c.rows);
    ASSERT_EQ(art.warnings.size(), c.warned.size());
    for (size_t i = 0; i < c.warned.size(); ++i) {
      const importer::ImportWarning& w = art.warnings[i];
      EXPECT_EQ(w.line, c.warned[i].line) << w.text;
      EXPECT_EQ(w.column, c.warned[i].column) << w.text;
      EXPECT_EQ(std::count(w.text.begin(), w.text.end(), '+'),
                static_cast<long>(c.warned[i].says.size()))
          << "each character once: " << w.text;
      for (const std::string& said : c.warned[i].says) {
        EXPECT_NE(w.text.find(said), std::string::npos) << w.text;
      }
    }
  }
  PipeTextOptions cp437;
  cp437.encoding = TextEncoding::kCp437;
  const Art bytes = ImportPipeText("\xE2\x80\x99", cp437);
  EXPECT_EQ(Char(bytes, 1, 1), 0xE2) << "code page 437 bytes are taken as they are";
  EXPECT_TRUE(bytes.warnings.empty());
}

TEST(ImportPipeText, ErrorsAfterAPlainWrittenCharacterKeepTheSourceColumn) {
  struct Case {
    std::string text;
    int column;
    std::string want;
  };
  for (const Case& c : {
           Case{"a\u2014b|x", 4, "'|x' is not a colour code"},
           Case{"\u2026\u2026|", 3, "a bar at the end of a line"},
           Case{"\u201Cok\u201D \u20AC", 6, "U+20AC has no code page 437 form"},
       }) {
    SCOPED_TRACE(c.text);
    const Art art = ImportPipeText(c.text);
    EXPECT_FALSE(art.Ok());
    EXPECT_EQ(art.errors.at(0).line, 1);
    EXPECT_EQ(art.errors.at(0).column, c.column);
    EXPECT_NE(art.Error().find(c.want), std::string::npos) << art.Error();
  }
}

// A character code page 437 has no form for stays an error, saying what to write where there
// is an obvious form, and saying nothing more where there is none.
TEST(ImportPipeText, ACharacterWithNoFormSaysWhatToWriteInstead) {
  struct Case {
    const char* text;
    std::string instead;  // "" when there is no obvious form
  };
  for (const Case& c : {
           Case{"\u0141", "write L instead: the letter without its mark"},
           Case{"\u0107", "write c instead: the letter without its mark"},
           Case{"\u00C3", "write A instead"},
           Case{"\u0219", "write s instead"},
           Case{"\u1EA1", "write a instead"},
           Case{"\u1EF9", "write y instead"},
           Case{"\u017E", "write z instead"},
           Case{"\u0152", "write OE instead"},
           Case{"\u20AC", "write EUR instead"},
           Case{"\u201E", "write \" instead"},
           Case{"\u2009", "write a blank instead"},
           Case{"\u200B", "leave it out"},
           Case{"e\u0301", "a combining mark"},
           Case{"\u4E2D", ""},
           Case{"\u263A\uFE0F", "leave it out"},
           Case{"\u2603", ""},
       }) {
    SCOPED_TRACE(c.text);
    const Art art = ImportPipeText(c.text);
    ASSERT_FALSE(art.Ok());
    const std::string noForm = "has no code page 437 form";
    const size_t at = art.Error().find(noForm);
    ASSERT_NE(at, std::string::npos) << art.Error();
    if (c.instead.empty()) {
      EXPECT_EQ(at + noForm.size(), art.Error().size()) << art.Error();
    } else {
      EXPECT_NE(art.Error().find("; " + c.instead, at), std::string::npos) << art.Error();
    }
  }
}

}  // namespace
