// Ports and memory as the program sees them. Addresses are real-mode segment and offset;
// only the colour text buffer and the BIOS data area are there, everything else reads 0xFF
// and ignores writes, so no access can leave the machine's buffers.
#pragma once

#include <cstdint>

#include "console/pc/hardware.h"
#include "console/pc/machine.h"

namespace pc {

inline uint32_t Linear(uint16_t segment, uint32_t offset) {
  return segment * 16u + offset;
}

inline uint8_t InB(uint16_t port) {
  return Current().In(port);
}
inline void OutB(uint16_t port, uint8_t value) {
  Current().Out(port, value);
}
inline void OutW(uint16_t port, uint16_t value) {
  Current().OutW(port, value);
}

inline uint8_t PeekB(uint16_t segment, uint32_t offset) {
  return Current().PeekB(Linear(segment, offset));
}
inline void PokeB(uint16_t segment, uint32_t offset, uint8_t value) {
  Current().PokeB(Linear(segment, offset), value);
}
// Words are little-endian: the low byte at the lower address.
inline uint16_t PeekW(uint16_t segment, uint32_t offset) {
  return static_cast<uint16_t>(PeekB(segment, offset) | PeekB(segment, offset + 1) << 8);
}
inline void PokeW(uint16_t segment, uint32_t offset, uint16_t value) {
  PokeB(segment, offset, static_cast<uint8_t>(value));
  PokeB(segment, offset + 1, static_cast<uint8_t>(value >> 8));
}

// The colour text buffer at segment 0xB800, by byte offset. Offsets past its 32 KB read
// 0xFF and ignore writes.
inline uint8_t VideoPeek(uint32_t offset) {
  return PeekB(kTextSegment, offset);
}
inline void VideoPoke(uint32_t offset, uint8_t value) {
  PokeB(kTextSegment, offset, value);
}
inline uint16_t VideoPeekW(uint32_t offset) {
  return PeekW(kTextSegment, offset);
}
inline void VideoPokeW(uint32_t offset, uint16_t value) {
  PokeW(kTextSegment, offset, value);
}

// Copies between program memory and the text buffer; the part outside the buffer is dropped
// (writes) or reads 0xFF.
void VideoWrite(uint32_t offset, const uint8_t* source, uint32_t count);
void VideoRead(uint32_t offset, uint8_t* destination, uint32_t count);

}  // namespace pc
