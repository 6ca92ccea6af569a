// The screen transitions: the screen the reader has just left goes off the display with a
// visible movement before the next one is drawn. The slides, scrolls and the squeeze write
// the text buffer and the CRT controller directly and advance one step per displayed frame;
// the wipes work through the run time's console and advance one step per fixed delay. Each
// transition blocks until it is done, and when it returns the caller may draw at once.
#pragma once

#include <array>
#include <cstdint>

namespace effects {

// The rows in the order RowWipe clears them: the odd rows downwards, then the even rows
// upwards.
inline constexpr std::array<uint8_t, 25> RowWipeOrder = {
    1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2};

// The columns in the order ColumnWipeWeave clears them: the odd columns left to right, then
// the even columns right to left.
inline constexpr std::array<uint8_t, 80> WeaveColumnOrder = {
    1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39,
    41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61, 63, 65, 67, 69, 71, 73, 75, 77, 79,
    80, 78, 76, 74, 72, 70, 68, 66, 64, 62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42,
    40, 38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8,  6,  4,  2};

// The columns in the order ColumnWipeInward clears them: the pairs (k, 81 - k) for k from
// 1 to 40, from both edges towards the middle.
inline constexpr std::array<uint8_t, 80> InwardColumnOrder = {
    1,  80, 2,  79, 3,  78, 4,  77, 5,  76, 6,  75, 7,  74, 8,  73, 9,  72, 10, 71,
    11, 70, 12, 69, 13, 68, 14, 67, 15, 66, 16, 65, 17, 64, 18, 63, 19, 62, 20, 61,
    21, 60, 22, 59, 23, 58, 24, 57, 25, 56, 26, 55, 27, 54, 28, 53, 29, 52, 30, 51,
    31, 50, 32, 49, 33, 48, 34, 47, 35, 46, 36, 45, 37, 44, 38, 43, 39, 42, 40, 41};

// 15 frames: the character height shrinks from 16 scan lines to 2 while blank rows fill the
// display below the picture; ends with a freshly set mode 3.
void SqueezeOut();
// 80 frames: rows 1-13 slide out to the left, rows 14-25 to the right.
void SplitSlideOut();
// 80 frames: odd rows slide out to the left, even rows to the right.
void WeaveSlideOut();
// 80 frames: every row slides out to the right.
void SlideOutRight();
// 25 frames: the picture scrolls out through the top of the screen.
void ScrollOutUp();
// 25 frames: the picture scrolls out through the bottom of the screen.
void ScrollOutDown();
// 25 rows in RowWipeOrder, each cleared to spaces in the console attribute, 50 ms apart.
void RowWipe();
// 80 columns in WeaveColumnOrder, 5 ms apart; column 80 keeps its contents.
void ColumnWipeWeave();
// 80 columns in InwardColumnOrder, 5 ms apart; column 80 keeps its contents.
void ColumnWipeInward();
// Character 0 in the console attribute down a column (1-80), written through the console
// row by row. Column 80 is never written, only passed over by the cursor, so that no write
// there wraps the cursor or scrolls the screen. A column outside 1-80 does nothing.
void ClearColumn(uint8_t column);
// Copies `count` bytes from byte offset `source` of the text buffer to byte offset
// `destination`, overlap-safe, with the result of a copy in 16-bit units: backwards (odd last
// byte first) when the source lies below the destination, forwards (odd first byte first)
// otherwise. The copy stops at the end of the 32 KB buffer, so nothing outside it is read or
// written.
void MoveWords(uint16_t source, uint16_t destination, uint16_t count);

}  // namespace effects
