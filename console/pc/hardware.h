// Named constants for the parts of the PC that the program and the virtual PC touch: ports,
// register indices, BIOS data-area offsets and bits. Everything else refers to these.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// Real-mode segments of the two memory areas the machine models.
constexpr uint16_t kBiosDataSegment = 0x0040;  // BIOS data area, 256 bytes at 0x400
constexpr uint16_t kTextSegment = 0xB800;      // colour text buffer, 32 KB at 0xB8000
constexpr uint32_t kTextBufferSize = 0x8000;
constexpr uint32_t kTextBufferCells = kTextBufferSize / 2;  // 16,384; cell addresses wrap
constexpr uint32_t kBiosDataSize = 0x100;

// The text mode the magazine runs in: 80x25 cells of (character, attribute), 160 bytes a row.
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextRowBytes = kTextColumns * 2;
constexpr int kTextScreenBytes = kTextRowBytes * kTextRows;  // 4000: one whole screen
constexpr int kTextScanLines = 400;  // the display's scan lines in text mode, whatever the font

// Attribute bit 7 blinks while the blink bit of the attribute controller is on: the
// character is shown for 16 frames and hidden for 16, and backgrounds are colours 0-7.
constexpr uint8_t kAttributeBlink = 0x80;
constexpr int kBlinkPhaseFrames = 16;
// Whether blinking characters are hidden in frame `frame` (retrace starts since power-on):
// shown in the first 16 frames of every 32, hidden in the second.
constexpr bool BlinkHidden(int64_t frame) {
  return frame / kBlinkPhaseFrames % 2 != 0;
}

// The DAC holds 6 bits a primary; shown as 8 bits by repeating the top bits below.
constexpr uint8_t DacTo8Bit(uint8_t v) {
  return static_cast<uint8_t>((v & 0x3F) << 2 | (v & 0x3F) >> 4);
}

// BIOS data-area offsets (from segment 0x40).
constexpr uint16_t kBdaKeyHead = 0x1A;       // word: offset of the next key to read
constexpr uint16_t kBdaKeyTail = 0x1C;       // word: offset of the next free slot
constexpr uint16_t kBdaKeyBuffer = 0x1E;     // 16 words of (character, scan code)
constexpr uint16_t kBdaKeyBufferEnd = 0x3E;  // one past the last buffer word
constexpr uint16_t kBdaVideoMode = 0x49;     // byte: current video mode
constexpr uint16_t kBdaColumns = 0x4A;       // word: text columns
constexpr uint16_t kBdaPageSize = 0x4C;      // word: bytes per display page
constexpr uint16_t kBdaCursorCol = 0x50;     // byte: cursor column of page 0, from 0
constexpr uint16_t kBdaCursorRow = 0x51;     // byte: cursor row of page 0, from 0
constexpr uint16_t kBdaCursorEnd = 0x60;     // byte: cursor end line
constexpr uint16_t kBdaCursorStart = 0x61;   // byte: cursor start line
constexpr uint16_t kBdaCrtcBase = 0x63;      // word: CRTC index port
constexpr uint16_t kBdaRows = 0x84;          // byte: text rows minus one
constexpr uint16_t kBdaCharHeight = 0x85;    // word: scan lines per character

// I/O ports.
constexpr uint16_t kPortKeyboardData = 0x60;  // last scan code from the keyboard controller
constexpr uint16_t kPortDacState = 0x3C7;     // write: DAC read index; read: DAC state
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;  // red, green, blue in turn, 6 bits each
constexpr uint16_t kPortCrtcIndex = 0x3D4;
constexpr uint16_t kPortCrtcData = 0x3D5;
constexpr uint16_t kPortInputStatus = 0x3DA;  // input status register 1

constexpr uint8_t kStatusRetrace = 0x08;  // input status bit 3: vertical retrace
constexpr uint8_t kStatusBlank = 0x01;    // input status bit 0: display disabled

// CRTC register indices.
constexpr uint8_t kCrtcMaxScanLine = 0x09;  // bits 0-4: character height - 1
constexpr uint8_t kCrtcCursorStart = 0x0A;  // bit 5: cursor off
constexpr uint8_t kCrtcCursorEnd = 0x0B;
constexpr uint8_t kCrtcStartHigh = 0x0C;
constexpr uint8_t kCrtcStartLow = 0x0D;
constexpr uint8_t kCrtcCursorHigh = 0x0E;
constexpr uint8_t kCrtcCursorLow = 0x0F;
constexpr uint8_t kCrtcRegisterCount = 0x19;
constexpr uint8_t kCursorOffBit = 0x20;

// Scan codes the program and the hosts refer to.
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanPgDn = 0x51;
constexpr uint8_t kScanRelease = 0x80;  // added to the make code when the key goes up

// The attribute controller's palette registers after a mode set: attribute colour 6 shows
// DAC entry 20 (brown), colours 8-15 show entries 56-63.
constexpr std::array<uint8_t, 16> kDefaultPaletteMap = {0,  1,  2,  3,  4,  5,  20, 7,
                                                        56, 57, 58, 59, 60, 61, 62, 63};

// Typematic settings after power-on: 500 ms delay, 10.9 characters a second.
constexpr uint8_t kDefaultDelayCode = 1;
constexpr uint8_t kDefaultRateCode = 0x0B;

}  // namespace pc
