// The lightbar menu: items in one heap block, drawn with direct screen writes, keys read
// one byte at a time from DOS.
#include "menu/menu.h"

#include <memory>

#include "console/pc/hardware.h"
#include "console/pc/runtime.h"
#include "console/screen.h"
#include "console/services.h"

namespace menu {

namespace {

// Character codes that end a run.
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;

MenuItem* g_items = nullptr;  // the heap block of the current menu, or nullptr
uint8_t g_count = 0;          // MenuCount: the n of MenuBegin
uint8_t g_added = 0;          // MenuAdded: MenuAdd calls since MenuBegin, held at 255
uint8_t g_heldCount = 0;      // the number of items the block was taken for

uint32_t BlockSize(uint8_t count) {
  return static_cast<uint32_t>(count) * sizeof(MenuItem);
}

void DrawItem(uint8_t number, bool highlighted) {
  const MenuItem& item = g_items[number - 1];
  console::WriteAt(item.Column, item.Row, ItemText(item),
                   highlighted ? item.HighlightAttr : item.NormalAttr);
}

bool MovesSelection(uint8_t extendedCode) {
  return extendedCode == pc::kScanUp || extendedCode == pc::kScanLeft ||
         extendedCode == pc::kScanDown || extendedCode == pc::kScanRight;
}

// Both runs. Only the items that were added take part: a menu with fewer items than it was
// begun with moves over those it has, and Esc still gives MenuCount, the number the caller
// knows as its way back.
uint8_t Run(uint8_t start, bool reversed) {
  const uint8_t shown = g_items == nullptr ? 0 : (g_added < g_count ? g_added : g_count);
  if (shown == 0) return 0;

  console::FlushKeys();
  for (uint8_t i = 1; i <= shown; ++i) DrawItem(i, false);
  uint8_t selection = start >= 1 && start <= shown ? start : 1;
  uint8_t key = 0;
  for (;;) {
    DrawItem(selection, true);
    key = console::GetKey();
    if (key == 0) {
      key = console::GetKey();
      if (MovesSelection(key)) {
        DrawItem(selection, false);
        selection = NextSelection(selection, shown, key, reversed);
      }
    }
    // The test is on the last byte read, so an extended code of 13 or 27 ends the run too,
    // as it does with DOS's own key input.
    if (key == kKeyEnter || key == kKeyEsc) break;
  }
  const uint8_t result = key == kKeyEnter ? selection : g_count;
  console::FlushKeys();
  return result;
}

}  // namespace

void ResetMenu() {
  g_items = nullptr;
  g_count = 0;
  g_added = 0;
  g_heldCount = 0;
}

void MenuBegin(uint8_t n) {
  MenuEnd();
  g_count = n;
  g_added = 0;
  g_items = static_cast<MenuItem*>(pc::GetMem(BlockSize(n)));
  g_heldCount = n;
  if (g_items != nullptr) std::uninitialized_value_construct_n(g_items, n);
}

void MenuAdd(const console::ShortStr& text, uint8_t highlight, uint8_t normal, uint8_t column,
             uint8_t row) {
  const uint8_t before = g_added;
  if (g_added < 255) ++g_added;
  if (g_items == nullptr || before >= g_count) return;
  MenuItem& item = g_items[before];
  const uint8_t length = text.Length() > kMenuTextMax ? kMenuTextMax : text.Length();
  item.Text[0] = length;
  for (int i = 0; i < length; ++i) item.Text[i + 1] = text[i];
  item.HighlightAttr = highlight;
  item.NormalAttr = normal;
  item.Column = column;
  item.Row = row;
}

uint8_t MenuRun(uint8_t start) {
  return Run(start, false);
}

uint8_t MenuRunReversed(uint8_t start) {
  return Run(start, true);
}

void MenuEnd() {
  if (g_items == nullptr) return;
  pc::FreeMem(g_items, BlockSize(g_heldCount));
  g_items = nullptr;
  g_heldCount = 0;
}

uint8_t MenuCount() {
  return g_count;
}

uint8_t MenuAdded() {
  return g_added;
}

const MenuItem* MenuItems() {
  return g_items;
}

console::ShortStr ItemText(const MenuItem& item) {
  const uint8_t length = item.Text[0] > kMenuTextMax ? kMenuTextMax : item.Text[0];
  return console::ShortStr(item.Text.data() + 1, length);
}

uint8_t NextSelection(uint8_t selection, uint8_t count, uint8_t extendedCode, bool reversed) {
  if (count == 0) return selection;
  bool forward = false;
  if (extendedCode == pc::kScanDown || extendedCode == pc::kScanRight) {
    forward = !reversed;
  } else if (extendedCode == pc::kScanUp || extendedCode == pc::kScanLeft) {
    forward = reversed;
  } else {
    return selection;
  }
  if (forward) return selection >= count ? 1 : static_cast<uint8_t>(selection + 1);
  return selection <= 1 || selection > count ? count : static_cast<uint8_t>(selection - 1);
}

}  // namespace menu
