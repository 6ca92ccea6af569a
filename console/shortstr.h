// ShortStr: a length byte followed by up to 255 bytes of text, the form of every title, menu
// text and message of the magazine. Bytes are code page 437 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

class ShortStr {
 public:
  static constexpr int kCapacity = 255;

  ShortStr() = default;
  // Takes the first 255 bytes of `text`.
  ShortStr(std::string_view text) { Assign(text); }  // NOLINT: texts convert implicitly
  ShortStr(const char* text) : ShortStr(std::string_view(text)) {}         // NOLINT
  ShortStr(const std::string& text) : ShortStr(std::string_view(text)) {}  // NOLINT
  ShortStr(const uint8_t* bytes, int length) {
    length_ = static_cast<uint8_t>(length < 0 ? 0 : length > kCapacity ? kCapacity : length);
    for (int i = 0; i < length_; ++i) chars_[i] = bytes[i];
  }

  uint8_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  const uint8_t* Data() const { return chars_.data(); }
  // Character i, counted from 0.
  uint8_t operator[](int i) const { return chars_[i]; }
  uint8_t& operator[](int i) { return chars_[i]; }
  std::string_view View() const { return {reinterpret_cast<const char*>(chars_.data()), length_}; }
  std::string Str() const { return std::string(View()); }
  // Appending past 255 characters drops the character.
  void Append(uint8_t ch) {
    if (length_ < kCapacity) chars_[length_++] = ch;
  }
  void Append(std::string_view text) {
    for (char c : text) Append(static_cast<uint8_t>(c));
  }
  void Truncate(uint8_t length) {
    if (length < length_) length_ = length;
  }
  friend bool operator==(const ShortStr& a, const ShortStr& b) { return a.View() == b.View(); }

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(text.size() > kCapacity ? kCapacity : text.size());
    for (int i = 0; i < length_; ++i) chars_[i] = static_cast<uint8_t>(text[i]);
  }
  uint8_t length_ = 0;
  std::array<uint8_t, kCapacity> chars_{};
};

}  // namespace console
