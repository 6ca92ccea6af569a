// Fuzz target: the one reading of escape sequences against each reader that takes it. The
// tokenizer's token lies in its bytes, and every cut of a sequence reads as partial. The key
// decoder holds the bytes of a sequence until its last one and then nothing; the ANSI player
// says the file ends inside a sequence exactly when the tokens, in its reading, end that way;
// the tests' terminal model stops at the token that has not come whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "escapes/tokens.h"
#include "fuzz/support.h"
#include "hosts/terminal/keyboard.h"
#include "tests/terminal/screen_model.h"
#include "tools/import/ansi.h"

namespace {

using escapes::Kind;

constexpr uint8_t kEsc = 0x1B;
// The readings of the key decoder and of the ANSI player, as they give them to the tokenizer.
constexpr escapes::Reading kKeys{escapes::kOsc | escapes::kDcs, true};
constexpr escapes::Reading kFile{0, true};

void CheckToken(std::string_view bytes, const escapes::Reading& reading) {
  const escapes::Token t = escapes::Next(bytes, reading);
  fuzz::Require(t.length >= 1 && t.length <= bytes.size(), "a token is some of the bytes");
  if (t.kind == Kind::kPartial) {
    fuzz::Require(t.length == bytes.size(), "a partial token is all of the bytes");
    return;
  }
  if (t.kind == Kind::kCsi) {
    fuzz::Require(t.Inside() == bytes.substr(2, t.length - 3), "a CSI's inside is its middle");
    fuzz::Require(t.final == bytes[t.length - 1], "a CSI ends with its final byte");
  }
  if (t.kind == Kind::kString) {
    const size_t end = t.terminator == escapes::Terminator::kSt ? 2 : 1;
    fuzz::Require(t.body == bytes.substr(2, t.length - 2 - end), "a string's body is its middle");
  }
  if (t.kind != Kind::kText && t.kind != Kind::kControl) {
    for (size_t cut = 1; cut < t.length; ++cut) {
      const escapes::Token part = escapes::Next(bytes.substr(0, cut), reading);
      fuzz::Require(part.kind == Kind::kPartial, "a sequence cut short is partial");
    }
  }
}

// The decoder holds something after all of a sequence but its last byte, and nothing after it.
void CheckKeyDecoder(std::string_view bytes) {
  terminal::KeyDecoder decoder;
  std::vector<terminal::Input> inputs;
  size_t fed = 0;
  for (size_t i = 0; i < bytes.size();) {
    const escapes::Token t = escapes::Next(bytes.substr(i), kKeys);
    if (t.kind == Kind::kPartial) return;
    size_t end = i + t.length;
    if (t.kind == Kind::kEscape && t.final == 'O') ++end;  // SS3 takes the character it shifts
    const bool sequence = static_cast<uint8_t>(bytes[i]) == kEsc;
    if (!sequence || end > bytes.size()) {
      i = end;
      continue;
    }
    if (t.kind == Kind::kAborted) {
      // Broken off by the byte after it, which is the next token's.
      decoder.Feed(bytes.substr(fed, end - fed), 0, inputs);
      fuzz::Require(decoder.Deadline() != pc::kForever,
                    "the decoder waits for the byte that breaks a sequence off");
    } else {
      decoder.Feed(bytes.substr(fed, end - 1 - fed), 0, inputs);
      fuzz::Require(decoder.Deadline() != pc::kForever,
                    "the decoder holds a sequence until its last byte");
      decoder.Feed(bytes.substr(end - 1, 1), 0, inputs);
      fuzz::Require(decoder.Deadline() == pc::kForever, "the decoder takes a sequence whole");
    }
    fed = end;
    i = end;
  }
}

// Where the player stops: at an ESC whose sequence the file cuts off, or nowhere. It skips a
// two-byte escape only when its final byte is 0x40-0x5F, and the ESC alone before any other.
bool PlayerCutOff(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<uint8_t>(bytes[i]) != kEsc) {
      ++i;
      continue;
    }
    const escapes::Token t = escapes::Next(bytes.substr(i), kFile);
    if (t.kind == Kind::kPartial) return true;
    const bool fe = t.kind == Kind::kEscape && t.final >= 0x40 && t.final <= 0x5F;
    i += t.kind == Kind::kEscape && !fe ? 1 : t.length;
  }
  return false;
}

void CheckPlayer(std::span<const uint8_t> data, std::string_view bytes) {
  // The end-of-file mark and a SAUCE record end the bytes the player is given.
  if (bytes.find('\x1a') != std::string_view::npos) return;
  if (bytes.find("SAUCE") != std::string_view::npos) return;
  importer::AnsiOptions options;
  options.maxRows = 1000;
  options.detectUtf8 = false;
  const importer::Art art = importer::ImportAnsi(data, options);
  if (!art.Ok()) return;
  bool cut = false;
  for (const auto& w : art.warnings) {
    cut = cut || w.text.find("ends inside an escape sequence") != std::string::npos;
  }
  fuzz::Require(cut == PlayerCutOff(bytes),
                "the player says the file ends inside a sequence when the tokens do");
}

// Where the model stops: the first token that has not come whole, a character of UTF-8 as the
// model counts its bytes (by its first byte alone).
size_t ModelStop(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == kEsc) {
      const escapes::Token t = escapes::Next(bytes.substr(i));
      if (t.kind == Kind::kPartial) return i;
      i += t.length;
      continue;
    }
    const size_t length = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (b >= 0x20 && b != 0x7F && i + length > bytes.size()) return i;
    i += b >= 0x20 && b != 0x7F ? length : 1;
  }
  return bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // the most the key decoder holds of an unfinished sequence
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t i = bytes.find('\x1b'); i != std::string_view::npos; i = bytes.find('\x1b', i + 1)) {
    CheckToken(bytes.substr(i), {});
    CheckToken(bytes.substr(i), kKeys);
    CheckToken(bytes.substr(i), kFile);
  }
  CheckKeyDecoder(bytes);
  CheckPlayer(std::span<const uint8_t>(data, size), bytes);
  terminal_model::ScreenModel model;
  model.answering = true;
  fuzz::Require(model.Consume(std::string(bytes)) == ModelStop(bytes),
                "the terminal model stops at the token that has not come whole");
  return 0;
}
