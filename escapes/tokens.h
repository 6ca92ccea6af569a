// The one reading of escape sequences, as ECMA-48 has them: every reader of a byte stream
// that holds them (the terminal's key decoder, the ANSI importer, the tests' model of a
// terminal) asks `Next` where the token at the front of its bytes ends and what it is, and
// gives the token its own meaning. Nothing here knows a terminal, a file or a key.
//
// The 8-bit C1 forms (0x9B for CSI, 0x9C for ST, ...) are not read: every reader here takes
// 0x80-0x9F as characters (of code page 437 or in UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace escapes {

enum class Kind : uint8_t {
  kText,     // one byte that is no control: 0x20-0x7E, or 0x80-0xFF (a byte of a character)
  kControl,  // one C0 control but ESC (0x00-0x1F), or DEL
  kEscape,   // ESC, intermediates 0x20-0x2F, a final 0x30-0x7E (SS3 is ESC O, two bytes)
  kCsi,      // ESC [, parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E
  kString,   // ESC and ] (OSC), P (DCS), _ (APC), ^ (PM) or X (SOS), a body, its terminator
  kPartial,  // the bytes end before the token does: all of them, to be read again with more
  kAborted,  // a sequence broken off before its end: its bytes up to the one that broke it,
             // which is not part of it (a lone ESC before a control or another ESC; a CSI
             // before a control or DEL; a string before CAN, SUB or an ESC that is not ST)
};

// How a string ends.
enum class Terminator : uint8_t {
  kNone,
  kBel,  // BEL, which terminals take for ST after an OSC
  kSt,   // ESC backslash
};

// A string's introducer, as a bit of `Reading::strings`.
enum StringBits : uint8_t {
  kOsc = 1 << 0,
  kDcs = 1 << 1,
  kApc = 1 << 2,
  kPm = 1 << 3,
  kSos = 1 << 4,
  kAllStrings = kOsc | kDcs | kApc | kPm | kSos,
};

// What a reader takes for a sequence, where readers differ.
struct Reading {
  // The introducers that open a string; after another, ESC and the byte are an escape.
  uint8_t strings = kAllStrings;
  // An ESC and one graphic character (0x20-0x7E) are the whole escape, with no intermediates:
  // a keyboard's Alt and a key, or DOS's reading of a file.
  bool twoByteEscapes = false;
};

struct Token {
  Kind kind = Kind::kPartial;
  size_t length = 0;  // bytes from the front; 0 only for no bytes at all
  // kCsi: '['; kString: the introducer (']', 'P', '_', '^', 'X').
  char introducer = 0;
  char final = 0;  // kEscape's and kCsi's final byte
  // kCsi: the bytes between '[' and the final, `parameters` then `intermediates`. A parameter
  // byte after an intermediate (which ECMA-48 does not allow) leaves `wellFormed` false, and
  // `intermediates` runs from the first intermediate to the final.
  std::string_view parameters;
  std::string_view intermediates;  // kCsi and kEscape
  bool wellFormed = true;
  std::string_view body;  // kString: between the introducer and the terminator
  Terminator terminator = Terminator::kNone;

  // kCsi: every byte between '[' and the final.
  std::string_view Inside() const {
    return {parameters.data(), parameters.size() + intermediates.size()};
  }
};

// The token at the front of `bytes`.
Token Next(std::string_view bytes, const Reading& reading = {});

}  // namespace escapes
