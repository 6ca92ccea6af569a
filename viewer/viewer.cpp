// The page viewer: one run for images and bodies, its top-line decision kept pure.
#include "viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/pc/hardware.h"
#include "console/pc/io.h"
#include "console/services.h"
#include "effects/palette.h"

namespace viewer {

namespace {

// The rows below a short text are filled from here: character 0 on attribute 0.
constexpr std::array<uint8_t, kLineBytes * kScreenRows> kBlankRows{};

uint8_t ClampRow(uint8_t row) {
  return std::clamp<uint8_t>(row, 1, kScreenRows);
}

// The greatest top line: the last full page, or 1 when the whole text fits the window.
int LastTopLine(int lineCount, int windowHeight) {
  return std::max(1, lineCount - windowHeight + 1);
}

// One view: the first page, the fade-in, then one pass per displayed frame until Esc or
// Enter. The loop reads the port without waiting, so a held key acts once a frame; the keys
// the BIOS queues meanwhile are dropped every frame because nothing here reads them.
void Run(const ViewPage& page, bool fadeIn) {
  uint16_t topLine = 1;
  bool done = false;
  DrawPage(page, topLine);
  console::FlushKeys();
  if (fadeIn) effects::FadeIn();
  while (!done) {
    const uint8_t code = pc::InB(pc::kPortKeyboardData);
    done = EndsView(code);
    topLine = NextTopLine(topLine, code, page.LineCount, page.WindowHeight);
    if (!done) DrawPage(page, topLine);
    console::FlushKeys();
    console::WaitRetrace();
  }
  console::FlushKeys();
}

}  // namespace

ViewPage FitPage(const uint8_t* data, uint32_t size, uint8_t firstRow, uint8_t lastRow,
                 uint16_t lineCount) {
  ViewPage page;
  page.Lines = data;
  const uint32_t held = data == nullptr ? 0 : size / kLineBytes;
  page.LineCount = static_cast<uint16_t>(std::min<uint32_t>(lineCount, held));
  page.FirstRow = ClampRow(firstRow);
  const uint8_t last = ClampRow(lastRow);
  page.WindowHeight = last < page.FirstRow ? 0 : static_cast<uint8_t>(last - page.FirstRow + 1);
  return page;
}

uint16_t NextTopLine(uint16_t topLine, uint8_t scanCode, uint16_t lineCount, uint8_t windowHeight) {
  // An empty window shows nothing, so there is nothing to scroll.
  if (windowHeight == 0) return topLine;
  const int top = topLine;
  const int count = lineCount;
  const int height = windowHeight;
  switch (scanCode) {
    case pc::kScanUp:
      return top > 1 ? static_cast<uint16_t>(top - 1) : topLine;
    case pc::kScanDown:
      // Only while the last line is still below the window.
      return count - top + 1 > height ? static_cast<uint16_t>(top + 1) : topLine;
    case pc::kScanPgUp:
      return top > height ? static_cast<uint16_t>(top - height) : 1;
    case pc::kScanPgDn:
      if (count <= height) return topLine;
      return static_cast<uint16_t>(std::min(top + height, LastTopLine(count, height)));
    default:
      return topLine;
  }
}

bool EndsView(uint8_t scanCode) {
  return scanCode == pc::kScanEsc || scanCode == pc::kScanEnter;
}

void DrawPage(const ViewPage& page, uint16_t topLine) {
  if (page.WindowHeight == 0) return;
  const uint32_t window = page.FirstRow - 1u;
  const uint32_t offset = window * kLineBytes;
  // Lines from topLine to the end of the text, none when topLine is past it.
  const uint32_t available =
      topLine >= 1 && topLine <= page.LineCount ? page.LineCount - topLine + 1u : 0;
  const uint32_t shown = std::min<uint32_t>(available, page.WindowHeight);
  if (shown > 0) {
    pc::VideoWrite(offset, page.Lines + (topLine - 1u) * kLineBytes, shown * kLineBytes);
  }
  if (shown < page.WindowHeight) {
    pc::VideoWrite(offset + shown * kLineBytes, kBlankRows.data(),
                   (page.WindowHeight - shown) * kLineBytes);
  }
}

void ViewImage(const uint8_t* data, uint32_t size, uint8_t firstRow, uint8_t lastRow,
               uint16_t lineCount, bool fadeIn) {
  // The viewer's own copy of the image, so that nothing the image came from is read while
  // the view runs.
  std::array<uint8_t, kImageMaxBytes> copy;
  const uint32_t kept = data == nullptr ? 0 : std::min(size, kImageMaxBytes);
  if (kept > 0) std::memcpy(copy.data(), data, kept);
  Run(FitPage(copy.data(), kept, firstRow, lastRow, lineCount), fadeIn);
}

void ViewBody(const uint8_t* body, uint32_t size, uint8_t firstRow, uint8_t lastRow,
              uint16_t lineCount, bool fadeIn) {
  Run(FitPage(body, size, firstRow, lastRow, lineCount), fadeIn);
}

}  // namespace viewer
