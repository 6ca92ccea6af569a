// Where each token of a byte stream ends and what it is: every form a reader meets, the
// sequences cut at every byte (as they come split across reads), broken off, overlong.
#include "escapes/tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using escapes::Kind;
using escapes::Terminator;

struct Case {
  const char* what;
  std::string bytes;
  Kind kind;
  size_t length;
  std::string parameters = "";
  std::string intermediates = "";
  char finalByte = 0;
  std::string body = "";
  Terminator terminator = Terminator::kNone;
  escapes::Reading reading = {};
};

const escapes::Reading kKeys{escapes::kOsc | escapes::kDcs, true};

TEST(EscapeTokens, EachFormEndsWhereItShould) {
  const Case kCases[] = {
      {"a letter", "ab", Kind::kText, 1},
      {"a byte of UTF-8", "\xC3\xA9", Kind::kText, 1},
      {"a code page 437 byte in the C1 range",
       "\x9B"
       "1m",
       Kind::kText, 1},
      {"a control", "\r\n", Kind::kControl, 1},
      {"DEL", "\x7F", Kind::kControl, 1},
      {"SGR", "\x1b[1;31mx", Kind::kCsi, 7, "1;31", "", 'm'},
      {"no parameters", "\x1b[H", Kind::kCsi, 3, "", "", 'H'},
      {"a private marker and sub-parameters", "\x1b[?2026;1:2$y", Kind::kCsi, 13, "?2026;1:2", "$",
       'y'},
      {"an intermediate then a parameter", "\x1b[1$2y", Kind::kCsi, 6, "1", "$2", 'y'},
      {"a control inside a CSI breaks it off before the control", "\x1b[12\n", Kind::kAborted, 4},
      {"CAN inside a CSI", "\x1b[12\x18", Kind::kAborted, 4},
      {"DEL inside a CSI", "\x1b[1\x7F", Kind::kAborted, 3},
      {"OSC ended by ST", "\x1b]4;1;rgb:ff/00/00\x1b\\x", Kind::kString, 20, "", "", 0,
       "4;1;rgb:ff/00/00", Terminator::kSt},
      {"OSC ended by BEL", "\x1b]2;title\ax", Kind::kString, 10, "", "", 0, "2;title",
       Terminator::kBel},
      {"BEL does not end a DCS", "\x1bP1+r\a\x1b\\", Kind::kString, 8, "", "", 0, "1+r\a",
       Terminator::kSt},
      {"APC", "\x1b_Gi=1\x1b\\", Kind::kString, 8, "", "", 0, "Gi=1", Terminator::kSt},
      {"PM", "\x1b^note\x1b\\", Kind::kString, 8, "", "", 0, "note", Terminator::kSt},
      {"SOS", "\x1bXtext\x1b\\", Kind::kString, 8, "", "", 0, "text", Terminator::kSt},
      {"an empty string", "\x1b]\x1b\\", Kind::kString, 4, "", "", 0, "", Terminator::kSt},
      {"CAN aborts a string", "\x1b]4;1\x18z", Kind::kAborted, 5},
      {"SUB aborts a string", "\x1bPq\x1a", Kind::kAborted, 3},
      {"an ESC that is no ST aborts a string", "\x1b]0;t\x1b[m", Kind::kAborted, 5},
      {"a two-byte escape",
       "\x1b"
       "7x",
       Kind::kEscape, 2, "", "", '7'},
      {"SS3 is two bytes", "\x1bOP", Kind::kEscape, 2, "", "", 'O'},
      {"an escape with intermediates", "\x1b(Bx", Kind::kEscape, 3, "", "(", 'B'},
      {"a control after ESC leaves the ESC alone", "\x1b\r", Kind::kAborted, 1},
      {"ESC ESC", "\x1b\x1b[A", Kind::kAborted, 1},
      {"a control inside an escape's intermediates", "\x1b(\n", Kind::kAborted, 2},
      {"ESC and a byte past ASCII", "\x1b\xC3\xA9", Kind::kAborted, 1},
      {"a lone ESC", "\x1b", Kind::kPartial, 1},
      {"a CSI still coming", "\x1b[1;3", Kind::kPartial, 5},
      {"a string still coming", "\x1b]4;1;rgb:", Kind::kPartial, 10},
      {"a string's ESC that may be ST", "\x1b]4\x1b", Kind::kPartial, 4},
      {"a keyboard's Alt and a bracket", "\x1b(", Kind::kEscape, 2, "", "", '(', "",
       Terminator::kNone, kKeys},
      {"a keyboard's Alt and ^ opens no string", "\x1b^x", Kind::kEscape, 2, "", "", '^', "",
       Terminator::kNone, kKeys},
      {"a reading with no strings", "\x1b]0;x\a", Kind::kEscape, 2, "", "", ']', "",
       Terminator::kNone, escapes::Reading{0, true}},
  };
  for (const Case& c : kCases) {
    const escapes::Token t = escapes::Next(c.bytes, c.reading);
    EXPECT_EQ(t.kind, c.kind) << c.what;
    EXPECT_EQ(t.length, c.length) << c.what;
    if (t.kind == Kind::kCsi || t.kind == Kind::kEscape) {
      EXPECT_EQ(t.parameters, c.parameters) << c.what;
      EXPECT_EQ(t.intermediates, c.intermediates) << c.what;
      EXPECT_EQ(t.final, c.finalByte) << c.what;
      EXPECT_EQ(t.wellFormed,
                c.intermediates.find_first_of("0123456789:;<=>?") == std::string::npos)
          << c.what;
    }
    if (t.kind == Kind::kCsi) {
      EXPECT_EQ(t.Inside(), c.parameters + c.intermediates) << c.what;
    }
    if (t.kind == Kind::kString) {
      EXPECT_EQ(t.introducer, c.bytes[1]) << c.what;
      EXPECT_EQ(t.body, c.body) << c.what;
      EXPECT_EQ(t.terminator, c.terminator) << c.what;
    }
  }
}

// A sequence split across reads is partial up to its last byte, whatever byte it is cut at,
// and whole once that byte has come.
TEST(EscapeTokens, ASequenceCutAnywhereIsPartialUntilItsEnd) {
  const std::string kWhole[] = {"\x1b[?2026;2$y", "\x1b]4;15;rgb:ffff/0000/8080\x1b\\",
                                "\x1b]2;t\a",     "\x1bP>|term\x1b\\",
                                "\x1b(B",         "\x1b[0 q"};
  for (const std::string& whole : kWhole) {
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      const escapes::Token t = escapes::Next(std::string_view(whole).substr(0, cut));
      EXPECT_EQ(t.kind, Kind::kPartial) << whole.substr(1) << " cut at " << cut;
      EXPECT_EQ(t.length, cut) << whole.substr(1) << " cut at " << cut;
    }
    const escapes::Token t = escapes::Next(whole + "\x1b[m");
    EXPECT_NE(t.kind, Kind::kPartial) << whole.substr(1);
    EXPECT_EQ(t.length, whole.size()) << whole.substr(1);
  }
}

// No parameter or body is too long to be one token: how much to hold is the reader's call.
TEST(EscapeTokens, OverlongParametersAndBodiesAreOneToken) {
  const std::string digits(100'000, '9');
  const escapes::Token csi = escapes::Next("\x1b[" + digits + ";1Hx");
  EXPECT_EQ(csi.kind, Kind::kCsi);
  EXPECT_EQ(csi.length, digits.size() + 5);
  EXPECT_EQ(csi.parameters.size(), digits.size() + 2);
  EXPECT_EQ(csi.final, 'H');

  const escapes::Token open = escapes::Next("\x1b[" + digits);
  EXPECT_EQ(open.kind, Kind::kPartial);
  EXPECT_EQ(open.length, digits.size() + 2);

  const escapes::Token osc = escapes::Next("\x1b]" + digits + "\a");
  EXPECT_EQ(osc.kind, Kind::kString);
  EXPECT_EQ(osc.body.size(), digits.size());
}

}  // namespace
