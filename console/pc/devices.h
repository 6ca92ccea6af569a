// Small models of the display and keyboard hardware behind the ports: the VGA DAC with its
// index and colour-component state, the CRT controller's registers, and the keyboard with
// its scan-code latch and typematic repeat.
#pragma once

#include <array>
#include <cstdint>

#include "console/pc/clock.h"

namespace pc {

// 256 colours of three 6-bit components. Reads and writes step through red, green, blue and
// then on to the next entry, as on the real DAC; a write takes effect with its third byte.
class Dac {
 public:
  void SetReadIndex(uint8_t index) {
    readIndex_ = index;
    readComponent_ = 0;
    reading_ = true;
  }
  void SetWriteIndex(uint8_t index) {
    writeIndex_ = index;
    writeComponent_ = 0;
    reading_ = false;
  }
  uint8_t ReadData() {
    const uint8_t value = rgb_[readIndex_ * 3 + readComponent_];
    if (++readComponent_ == 3) {
      readComponent_ = 0;
      ++readIndex_;
    }
    return value;
  }
  void WriteData(uint8_t value) {
    latch_[writeComponent_] = value & 0x3F;
    if (++writeComponent_ == 3) {
      for (int c = 0; c < 3; ++c) rgb_[writeIndex_ * 3 + c] = latch_[c];
      writeComponent_ = 0;
      ++writeIndex_;
    }
  }
  uint8_t State() const { return reading_ ? 0x03 : 0x00; }
  uint8_t WriteIndex() const { return writeIndex_; }
  // The default palette of the text modes: the 64 colours of the EGA in entries 0-63.
  void LoadDefault();
  const uint8_t* Data() const { return rgb_.data(); }
  uint8_t* Data() { return rgb_.data(); }

 private:
  std::array<uint8_t, 768> rgb_{};
  uint8_t readIndex_ = 0;
  uint8_t writeIndex_ = 0;
  uint8_t readComponent_ = 0;
  uint8_t writeComponent_ = 0;
  std::array<uint8_t, 3> latch_{};
  bool reading_ = false;
};

class Crtc {
 public:
  void SetIndex(uint8_t index) { index_ = index; }
  uint8_t Index() const { return index_; }
  uint8_t ReadData() const { return index_ < regs_.size() ? regs_[index_] : 0xFF; }
  void WriteData(uint8_t value) {
    if (index_ < regs_.size()) regs_[index_] = value;
  }
  uint8_t Reg(uint8_t index) const { return regs_[index]; }
  void SetReg(uint8_t index, uint8_t value) { regs_[index] = value; }
  // The register values of mode 3: 16-line characters, underline cursor at the top left.
  void LoadMode3();
  uint8_t CharHeight() const;
  uint16_t CursorLocation() const;
  void SetCursorLocation(uint16_t cell);
  bool CursorVisible() const;

 private:
  std::array<uint8_t, 0x19> regs_{};
  uint8_t index_ = 0;
};

// A key the way the BIOS keyboard handler queues it.
struct KeyStroke {
  uint8_t scan = 0;
  uint8_t ch = 0;
};

// The keyboard and its controller: port 0x60 holds the last scan code it sent; a held key is
// repeated at the typematic delay and rate when the host reports releases.
class Keyboard {
 public:
  // Typematic settings as the keyboard receives them: 2 bits of delay, 5 of rate.
  void SetTypematic(uint8_t delayCode, uint8_t rateCode);
  uint8_t DelayCode() const { return delayCode_; }
  uint8_t RateCode() const { return rateCode_; }
  static Ticks DelayTicks(uint8_t delayCode);
  static Ticks RepeatTicks(uint8_t rateCode);

  // A key goes down: the make code is latched. Returns true when the key is to be queued.
  // With `selfRepeat` the keyboard repeats it itself until it is released.
  void Press(KeyStroke key, Ticks now, bool selfRepeat);
  void Release(uint8_t scan);
  // The time of the next typematic repeat, or kForever.
  Ticks NextRepeat() const { return held_ ? nextRepeat_ : kForever; }
  // Fires the repeats due at `now`; returns how many, and the key repeated.
  int RepeatsDue(Ticks now);
  KeyStroke HeldKey() const { return heldKey_; }
  uint8_t Latch() const { return latch_; }

 private:
  uint8_t latch_ = 0;
  uint8_t delayCode_ = 1;
  uint8_t rateCode_ = 0x0B;
  bool held_ = false;
  KeyStroke heldKey_{};
  Ticks nextRepeat_ = kForever;
};

}  // namespace pc
