// Keyboard, cursor and screen-save services.
#include "console/services.h"

#include <array>

#include "console/pc/bios.h"
#include "console/pc/io.h"
#include "console/pc/runtime.h"
#include "console/screen.h"

namespace console {

namespace {

// Keeps what must be put back later: the keyboard's typematic codes and up to three screens, each
// in a heap block held by its slot. SaveScreen fills a slot and RestoreScreen empties it, a null
// pointer marking it empty. SaveKeyRate has to run before RestoreKeyRate, which sends the stored
// codes without checking the flag.
struct ScreenSlot {
  uint8_t* SavedImage = nullptr;
  uint8_t CursorColumn = 0;
  uint8_t CursorRow = 0;
};

uint8_t g_savedDelayCode = 0;
uint8_t g_savedRateCode = 0;
bool g_keyRateSaved = false;
std::array<ScreenSlot, kScreenSlots> g_slots{};

}  // namespace

void ResetServices() {
  g_savedDelayCode = 0;
  g_savedRateCode = 0;
  g_keyRateSaved = false;
  g_slots = {};
}

void SaveKeyRate() {
  const uint16_t codes = pc::BiosGetTypematic();
  g_savedDelayCode = static_cast<uint8_t>(codes >> 8);
  g_savedRateCode = static_cast<uint8_t>(codes);
  g_keyRateSaved = true;
}

void SetFastKeyRate() {
  pc::BiosSetTypematic(kFastKeyDelay, kFastKeyRate);
}

void RestoreKeyRate() {
  pc::BiosSetTypematic(g_savedDelayCode, g_savedRateCode);
}

bool KeyRateSaved() {
  return g_keyRateSaved;
}

void CursorOff() {
  pc::BiosSetCursorShape(kHiddenCursor);
}

void CursorOn() {
  pc::BiosSetCursorShape(kNormalCursor);
}

void SaveScreen(uint8_t slot) {
  if (slot >= kScreenSlots) return;
  ScreenSlot& s = g_slots[slot];
  s.SavedImage = static_cast<uint8_t*>(pc::GetMem(kScreenBlock));
  pc::VideoRead(0, s.SavedImage, kScreenBlock);
  // The position is relative to the window, so the window's origin must be the same at restore.
  s.CursorColumn = WhereCol();
  s.CursorRow = WhereRow();
}

void RestoreScreen(uint8_t slot) {
  if (slot >= kScreenSlots || g_slots[slot].SavedImage == nullptr) return;
  ScreenSlot& s = g_slots[slot];
  pc::VideoWrite(0, s.SavedImage, kScreenBlock);
  pc::FreeMem(s.SavedImage, kScreenBlock);
  // Marks the slot empty, so a second restore returns early instead of freeing the block twice.
  s.SavedImage = nullptr;
  SetCursor(s.CursorColumn, s.CursorRow);
}

bool SlotHoldsScreen(uint8_t slot) {
  return slot < kScreenSlots && g_slots[slot].SavedImage;
}

ShortStr UpperStr(const ShortStr& text) {
  ShortStr out = text;
  for (int i = 0; i < out.Length(); ++i) {
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<uint8_t>(out[i] - 32);
  }
  return out;
}

ShortStr PadStr(const ShortStr& text, uint8_t width) {
  ShortStr out = text;
  // Longer text is cut here, shorter text padded below. The loop ends because the width is at most
  // 255, which Append can still reach.
  out.Truncate(width);
  while (out.Length() < width) out.Append(' ');
  return out;
}

ShortStr IntStr(int32_t n) {
  // Through 64 bits, so that the most negative number has a magnitude too.
  return ShortStr(std::to_string(static_cast<int64_t>(n)));
}

void FlushKeys() {
  pc::PokeW(pc::kBiosDataSegment, pc::kBdaKeyTail,
            pc::PeekW(pc::kBiosDataSegment, pc::kBdaKeyHead));
}

void WaitRetrace() {
  // Lets a retrace already under way finish first; otherwise a call during it would return at
  // once, and a fade could take several steps in one frame.
  while (pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace) {
  }
  while (!(pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace)) {
  }
}

}  // namespace console
