// The DAC, CRTC and keyboard models.
#include "console/pc/devices.h"

#include "console/pc/hardware.h"

namespace pc {

void Dac::LoadDefault() {
  rgb_.fill(0);
  // EGA colour bits: 0 blue, 1 green, 2 red at 2/3 intensity; 3 blue, 4 green, 5 red at 1/3.
  for (int i = 0; i < 64; ++i) {
    const int r = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
    const int g = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
    const int b = (i & 1) * 42 + ((i >> 3) & 1) * 21;
    rgb_[i * 3] = static_cast<uint8_t>(r);
    rgb_[i * 3 + 1] = static_cast<uint8_t>(g);
    rgb_[i * 3 + 2] = static_cast<uint8_t>(b);
  }
}

void Crtc::LoadMode3() {
  static constexpr std::array<uint8_t, 0x19> kMode3 = {
      0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
  regs_ = kMode3;
  // The BIOS programs the underline cursor of the 16-line font.
  regs_[kCrtcCursorStart] = 0x06;
  regs_[kCrtcCursorEnd] = 0x07;
}

uint8_t Crtc::CharHeight() const {
  return static_cast<uint8_t>((regs_[kCrtcMaxScanLine] & 0x1F) + 1);
}

uint16_t Crtc::CursorLocation() const {
  return static_cast<uint16_t>(regs_[kCrtcCursorHigh] << 8 | regs_[kCrtcCursorLow]);
}

void Crtc::SetCursorLocation(uint16_t cell) {
  regs_[kCrtcCursorHigh] = static_cast<uint8_t>(cell >> 8);
  regs_[kCrtcCursorLow] = static_cast<uint8_t>(cell);
}

bool Crtc::CursorVisible() const {
  const uint8_t start = regs_[kCrtcCursorStart];
  const uint8_t end = regs_[kCrtcCursorEnd] & 0x1F;
  // The VGA shows no cursor when bit 5 is set or when the start line lies below the end line.
  return !(start & kCursorOffBit) && (start & 0x1F) <= end;
}

void Keyboard::SetTypematic(uint8_t delayCode, uint8_t rateCode) {
  delayCode_ = delayCode & 0x03;
  rateCode_ = rateCode & 0x1F;
}

Ticks Keyboard::DelayTicks(uint8_t delayCode) {
  return Ms(250) * ((delayCode & 3) + 1);
}

Ticks Keyboard::RepeatTicks(uint8_t rateCode) {
  // The period is (8 + A) * 2^B * 4.17 ms, A the low three bits of the code, B the next two.
  const int a = rateCode & 7;
  const int b = (rateCode >> 3) & 3;
  return (8 + a) * (1 << b) * 417 * kTicksPerMs / 100;
}

void Keyboard::Press(KeyStroke key, Ticks now, bool selfRepeat) {
  latch_ = key.scan;
  held_ = selfRepeat;
  heldKey_ = key;
  nextRepeat_ = selfRepeat ? now + DelayTicks(delayCode_) : kForever;
}

void Keyboard::Release(uint8_t scan) {
  latch_ = static_cast<uint8_t>(scan | kScanRelease);
  if (held_ && heldKey_.scan == scan) {
    held_ = false;
    nextRepeat_ = kForever;
  }
}

int Keyboard::RepeatsDue(Ticks now) {
  int n = 0;
  while (held_ && nextRepeat_ <= now) {
    latch_ = heldKey_.scan;
    nextRepeat_ += RepeatTicks(rateCode_);
    ++n;
  }
  return n;
}

}  // namespace pc
