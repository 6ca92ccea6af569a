#include "escapes/tokens.h"

namespace escapes {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;

bool IsIntermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsParameter(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}

uint8_t StringBit(char introducer) {
  switch (introducer) {
    case ']':
      return kOsc;
    case 'P':
      return kDcs;
    case '_':
      return kApc;
    case '^':
      return kPm;
    case 'X':
      return kSos;
    default:
      return 0;
  }
}

Token Of(Kind kind, size_t length) {
  Token t;
  t.kind = kind;
  t.length = length;
  return t;
}

Token Partial(std::string_view bytes) {
  return Of(Kind::kPartial, bytes.size());
}

Token Aborted(size_t length) {
  return Of(Kind::kAborted, length);
}

Token ControlSequence(std::string_view bytes) {
  Token t;
  size_t i = 2;
  while (i < bytes.size() && IsParameter(static_cast<uint8_t>(bytes[i]))) ++i;
  const size_t intermediates = i;
  for (; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (IsParameter(b)) {
      t.wellFormed = false;
    } else if (!IsIntermediate(b)) {
      break;
    }
  }
  if (i == bytes.size()) return Partial(bytes);
  const auto b = static_cast<uint8_t>(bytes[i]);
  if (b < 0x40 || b > 0x7E) return Aborted(i);
  t.kind = Kind::kCsi;
  t.length = i + 1;
  t.introducer = '[';
  t.final = static_cast<char>(b);
  t.parameters = bytes.substr(2, intermediates - 2);
  t.intermediates = bytes.substr(intermediates, i - intermediates);
  return t;
}

Token ControlString(std::string_view bytes) {
  const char introducer = bytes[1];
  for (size_t i = 2; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    Terminator end = Terminator::kNone;
    if (b == kBel && introducer == ']') {
      end = Terminator::kBel;
    } else if (b == kCan || b == kSub) {
      return Aborted(i);
    } else if (b == kEsc) {
      if (i + 1 == bytes.size()) return Partial(bytes);
      if (bytes[i + 1] != '\\') return Aborted(i);
      end = Terminator::kSt;
    } else {
      continue;
    }
    Token t = Of(Kind::kString, i + (end == Terminator::kSt ? 2 : 1));
    t.introducer = introducer;
    t.body = bytes.substr(2, i - 2);
    t.terminator = end;
    return t;
  }
  return Partial(bytes);
}

}  // namespace

Token Next(std::string_view bytes, const Reading& reading) {
  if (bytes.empty()) return {};
  const auto b = static_cast<uint8_t>(bytes[0]);
  if (b != kEsc) return Of(b < 0x20 || b == 0x7F ? Kind::kControl : Kind::kText, 1);
  if (bytes.size() == 1) return Partial(bytes);
  const auto c = static_cast<uint8_t>(bytes[1]);
  if (c == '[') return ControlSequence(bytes);
  if ((StringBit(static_cast<char>(c)) & reading.strings) != 0) return ControlString(bytes);
  if (c < 0x20 || c > 0x7E) return Aborted(1);
  size_t i = 1;
  if (!reading.twoByteEscapes) {
    while (i < bytes.size() && IsIntermediate(static_cast<uint8_t>(bytes[i]))) ++i;
    if (i == bytes.size()) return Partial(bytes);
    const auto f = static_cast<uint8_t>(bytes[i]);
    if (f < 0x30 || f > 0x7E) return Aborted(i);
  }
  Token t = Of(Kind::kEscape, i + 1);
  t.final = bytes[i];
  t.intermediates = bytes.substr(1, i - 1);
  return t;
}

}  // namespace escapes
