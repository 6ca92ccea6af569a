// Keyboard, cursor and screen-save services: the typematic rate saved, set fast and given
// back; the hardware cursor hidden and shown; whole screens kept in numbered slots on the
// heap; upper-case, padded and decimal texts; the keyboard buffer emptied; the frame clock.
#pragma once

#include <cstdint>

#include "console/pc/hardware.h"
#include "console/shortstr.h"

namespace console {

constexpr uint8_t kFastKeyDelay = 5;  // passed as it is; the keyboard takes its low two bits
constexpr uint8_t kFastKeyRate = 2;   // 24 characters a second
constexpr uint16_t kHiddenCursor = 0xFFFF;
constexpr uint16_t kNormalCursor = 0x0607;
constexpr uint16_t kScreenBlock = pc::kTextScreenBytes;
constexpr int kScreenSlots = 3;

// Every run starts with the saved codes at zero and all slots empty.
void ResetServices();

void SaveKeyRate();
void SetFastKeyRate();
void RestoreKeyRate();
bool KeyRateSaved();
void CursorOff();
void CursorOn();
// The 80x25 screen and the cursor position into a slot (0-2); other slot numbers do nothing.
void SaveScreen(uint8_t slot);
// The slot back onto the screen, its block freed, the cursor bytes back; an empty slot does
// nothing.
void RestoreScreen(uint8_t slot);
bool SlotHoldsScreen(uint8_t slot);

ShortStr UpperStr(const ShortStr& text);
ShortStr PadStr(const ShortStr& text, uint8_t width);
ShortStr IntStr(int32_t n);

// The BIOS keyboard buffer's tail word := its head word.
void FlushKeys();
// Returns at the start of the next vertical retrace, never part-way through one.
void WaitRetrace();

}  // namespace console
