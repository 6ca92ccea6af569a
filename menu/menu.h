// The lightbar menu: a set of text items at fixed places on the screen, one of them
// highlighted, moved with the arrow keys (with wrap-around) and chosen with Enter; Esc
// chooses the last item, which every menu of the magazine makes its way back. The items
// live in one heap block from MenuBegin to MenuEnd, so the heap shows the menu while it
// exists. One menu exists at a time.
#pragma once

#include <array>
#include <cstdint>

#include "console/shortstr.h"

namespace menu {

constexpr int kMenuTextMax = 70;

// One menu entry, in the layout it has in the heap block.
struct MenuItem {
  std::array<uint8_t, kMenuTextMax + 1> Text{};  // length byte, then up to 70 characters
  uint8_t HighlightAttr = 0;                     // attribute while selected
  uint8_t NormalAttr = 0;                        // attribute while not selected
  uint8_t Column = 0;                            // column (1-80) of the first character
  uint8_t Row = 0;                               // row (1-25)
};

// The menu's state back to idle: no items, MenuCount and MenuAdded 0. The program entry
// calls it so that every run starts from zero; it does not give a block back, because a new
// run starts on a fresh heap.
void ResetMenu();

// MenuCount := n, a block for n items from the heap (error 203 when there is no room),
// MenuAdded := 0. A menu still held from an earlier MenuBegin is freed first.
void MenuBegin(uint8_t n);
// Stores the next item, its text cut to 70 characters; the calls after the MenuCount-th
// are ignored.
void MenuAdd(const console::ShortStr& text, uint8_t highlight, uint8_t normal, uint8_t column,
             uint8_t row);
// Draws the items and lets the reader choose: Up and Left go to the previous item, Down and
// Right to the next. Returns the chosen item, or MenuCount for Esc. The chosen item stays
// highlighted. With no items to show (MenuCount 0, nothing added, or after MenuEnd) it
// returns 0 at once without reading a key.
uint8_t MenuRun(uint8_t start);
// The same with the arrows the other way round: Up and Left go to the next item.
uint8_t MenuRunReversed(uint8_t start);
// Gives the items' block back; MenuCount and MenuAdded keep their values until the next
// MenuBegin. Without a menu it does nothing.
void MenuEnd();

uint8_t MenuCount();
uint8_t MenuAdded();
// The items of the current menu, numbered from 1 (entry 0 of the pointer is item 1), or
// nullptr when no menu is held.
const MenuItem* MenuItems();
// An item's text as a ShortStr.
console::ShortStr ItemText(const MenuItem& item);

// The selection after an extended key code (the scan code DOS gives after a 0): one back or one on
// with wrap-around, or unchanged for any other code. `reversed` swaps the directions. Selections
// run from 1 to `count`.
uint8_t NextSelection(uint8_t selection, uint8_t count, uint8_t extendedCode, bool reversed);

}  // namespace menu
