// Key names and the US keyboard layout.
#include "console/pc/keys.h"

#include <array>
#include <cstring>

#include "console/pc/hardware.h"

namespace pc {

namespace {

struct Named {
  std::string_view name;
  KeyStroke key;
};

constexpr std::array<Named, 26> kNamed = {{
    {"Up", {kScanUp, 0}},       {"Down", {kScanDown, 0}}, {"Left", {kScanLeft, 0}},
    {"Right", {kScanRight, 0}}, {"PgUp", {kScanPgUp, 0}}, {"PgDn", {kScanPgDn, 0}},
    {"Home", {0x47, 0}},        {"End", {0x4F, 0}},       {"Enter", {kScanEnter, 13}},
    {"Esc", {kScanEsc, 27}},    {"Space", {0x39, ' '}},   {"Tab", {0x0F, 9}},
    {"Backspace", {0x0E, 8}},   {"F1", {0x3B, 0}},        {"F2", {0x3C, 0}},
    {"F3", {0x3D, 0}},          {"F4", {0x3E, 0}},        {"F5", {0x3F, 0}},
    {"F6", {0x40, 0}},          {"F7", {0x41, 0}},        {"F8", {0x42, 0}},
    {"F9", {0x43, 0}},          {"F10", {0x44, 0}},       {"F11", {0x57, 0}},
    {"F12", {0x58, 0}},         {"Insert", {0x52, 0}},
}};

// Unshifted and shifted characters of the keys with scan codes 0x02 to 0x35.
constexpr const char* kPlain = "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";
constexpr const char* kShift = "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
constexpr int kFirstScan = 0x02;
constexpr int kLayoutLength = 0x36 - kFirstScan;

}  // namespace

KeyStroke KeyForChar(uint8_t ch) {
  if (ch == ' ') return {0x39, ' '};
  if (ch == 13) return {kScanEnter, 13};
  if (ch == 27) return {kScanEsc, 27};
  if (ch == 9) return {0x0F, 9};
  if (ch == 8) return {0x0E, 8};
  if (ch >= 1 && ch <= 26) return {KeyForChar(static_cast<uint8_t>('a' + ch - 1)).scan, ch};
  for (int i = 0; i < kLayoutLength; ++i) {
    if (kPlain[i] == static_cast<char>(ch) || kShift[i] == static_cast<char>(ch)) {
      if (ch != 0) return {static_cast<uint8_t>(kFirstScan + i), ch};
    }
  }
  return {0, ch};
}

std::optional<KeyStroke> KeyByName(std::string_view name) {
  for (const Named& n : kNamed) {
    if (n.name == name) return n.key;
  }
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    const KeyStroke key = KeyForChar(static_cast<uint8_t>(name[0]));
    if (key.scan != 0) return key;
  }
  return std::nullopt;
}

std::vector<std::string_view> KeyNames() {
  std::vector<std::string_view> names;
  for (const Named& n : kNamed) names.push_back(n.name);
  return names;
}

}  // namespace pc
