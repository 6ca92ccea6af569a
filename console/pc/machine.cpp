// Memory, ports, the BIOS and DOS services, and the blocking points of the virtual PC.
#include "console/pc/machine.h"

#include <algorithm>
#include <cstring>

#include "console/pc/runtime_state.h"

namespace pc {

namespace {

bool IsGraphicsMode(uint8_t mode) {
  return mode > 3 && mode != 7;
}

}  // namespace

Machine* g_currentMachine = nullptr;

Machine::Machine(Host& host, MachineSettings settings)
    : host_(host),
      settings_(std::move(settings)),
      heap_(settings_.heapSize),
      runtime_(std::make_unique<RuntimeState>()) {
  PowerOn();
  g_currentMachine = this;
}

Machine::~Machine() {
  CloseFiles();
  if (g_currentMachine == this) g_currentMachine = nullptr;
}

void Machine::Reset() {
  CloseFiles();
  text_.fill(0);
  bda_.fill(0);
  dac_ = Dac();
  crtc_ = Crtc();
  keyboard_ = Keyboard();
  heap_ = Heap(settings_.heapSize);
  statusReadBefore_ = false;
  lastStatusRetrace_ = false;
  lastStatusRead_ = 0;
  portReadSinceWait_ = false;
  blocked_ = false;
  blockCount_ = 0;
  blockedSince_ = 0;
  waiting_ = WaitKind::kNone;
  dosPendingScan_ = -1;
  breakPending_ = false;
  *runtime_ = {};
  result_ = {};
  PowerOn();
  g_currentMachine = this;
}

void Machine::PowerOn() {
  paletteMap_ = kDefaultPaletteMap;
  SetBdaWord(kBdaKeyHead, kBdaKeyBuffer);
  SetBdaWord(kBdaKeyTail, kBdaKeyBuffer);
  SetBdaWord(kBdaCrtcBase, kPortCrtcIndex);
  keyboard_.SetTypematic(kDefaultDelayCode, kDefaultRateCode);
  SetVideoMode(3);
  if (IsGraphicsMode(settings_.bootMode)) {
    // A graphics mode leaves pixel bytes where the text would be.
    for (uint32_t i = 0; i < kTextBufferSize; ++i) text_[i] = static_cast<uint8_t>(i * 37 >> 3);
    bda_[kBdaVideoMode] = settings_.bootMode;
  } else {
    LoadDosScreen();
  }
}

// DOS has just run the command that started the issue: its prompt line stands on the screen
// with the cursor on the line below.
void Machine::LoadDosScreen() {
  const std::string lines[] = {"", "C:\\>CD \\MOVRA", "", "C:\\MOVRA>" + settings_.dosCommand};
  uint8_t row = 0;
  for (const std::string& line : lines) {
    for (size_t c = 0; c < line.size() && c < kTextColumns; ++c) {
      text_[row * kTextRowBytes + c * 2] = line[c];
    }
    ++row;
  }
  SetCursorPosition(0, row);
}

uint16_t Machine::BdaWord(uint16_t offset) const {
  return static_cast<uint16_t>(bda_[offset & 0xFF] | bda_[(offset + 1) & 0xFF] << 8);
}

void Machine::SetBdaWord(uint16_t offset, uint16_t value) {
  bda_[offset & 0xFF] = static_cast<uint8_t>(value);
  bda_[(offset + 1) & 0xFF] = static_cast<uint8_t>(value >> 8);
}

uint8_t Machine::InPort(uint16_t port) {
  switch (port) {
    case kPortKeyboardData:
      portReadSinceWait_ = true;
      return keyboard_.Latch();
    case kPortDacState:
      return dac_.State();
    case kPortDacWriteIndex:
      return dac_.WriteIndex();
    case kPortDacData:
      return dac_.ReadData();
    case kPortCrtcIndex:
      return crtc_.Index();
    case kPortCrtcData:
      return crtc_.ReadData();
    case kPortInputStatus:
      return ReadStatus();
    default:
      return 0xFF;
  }
}

void Machine::OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case kPortDacState:
      dac_.SetReadIndex(value);
      break;
    case kPortDacWriteIndex:
      dac_.SetWriteIndex(value);
      break;
    case kPortDacData:
      dac_.WriteData(value);
      break;
    case kPortCrtcIndex:
      crtc_.SetIndex(value);
      break;
    case kPortCrtcData:
      crtc_.WriteData(value);
      break;
    default:
      break;
  }
}

// A 16-bit write puts the low byte on the port and the high byte on the next one: the CRTC
// index and then its data.
void Machine::OutW(uint16_t port, uint16_t value) {
  Out(port, static_cast<uint8_t>(value));
  Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// A poll that would read the same retrace bit as the previous poll, with no edge of the bit
// between the two, waits for the bit's next edge: a busy-wait loop thus sees every edge at its
// exact time and costs no CPU. When an edge has passed since the previous poll (the program
// waited meanwhile), the bit is read as it stands.
uint8_t Machine::ReadStatus() {
  const Ticks now = host_.Now();
  bool retrace = InRetrace(now);
  const bool edgeSince = statusReadBefore_ && NextRetraceEdge(lastStatusRead_) <= now;
  if (statusReadBefore_ && !edgeSince && retrace == lastStatusRetrace_) {
    Block(NextRetraceEdge(now), WaitKind::kNone);
    retrace = !retrace;
  }
  statusReadBefore_ = true;
  lastStatusRetrace_ = retrace;
  lastStatusRead_ = host_.Now();
  return retrace ? (kStatusRetrace | kStatusBlank) : 0;
}

void Machine::Block(Ticks deadline, WaitKind kind, bool untilKey) {
  if (kind == WaitKind::kNone && portReadSinceWait_) kind = WaitKind::kPort;
  portReadSinceWait_ = false;
  blocked_ = true;
  ++blockCount_;
  blockedSince_ = host_.Now();
  waiting_ = kind;
  for (;;) {
    const Ticks now = host_.Now();
    ServiceKeyboard(now);
    if (untilKey && KeysQueued() > 0) break;
    if (now >= deadline) break;
    host_.Wait(*this, std::min(deadline, keyboard_.NextRepeat()), kind);
  }
  blocked_ = false;
  waiting_ = WaitKind::kNone;
}

int Machine::KeysQueued() const {
  const int head = BdaWord(kBdaKeyHead);
  const int tail = BdaWord(kBdaKeyTail);
  const int size = kBdaKeyBufferEnd - kBdaKeyBuffer;
  return ((tail - head) % size + size) % size / 2;
}

// The BIOS keyboard handler's queue: 16 words, one always free, so 15 keys.
void Machine::Enqueue(KeyStroke key) {
  uint16_t tail = BdaWord(kBdaKeyTail);
  if (tail < kBdaKeyBuffer || tail >= kBdaKeyBufferEnd || (tail & 1)) tail = kBdaKeyBuffer;
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= kBdaKeyBufferEnd) next = kBdaKeyBuffer;
  if (next == BdaWord(kBdaKeyHead)) return;  // full: the real BIOS beeps
  SetBdaWord(tail, static_cast<uint16_t>(key.scan << 8 | key.ch));
  SetBdaWord(kBdaKeyTail, next);
}

void Machine::ServiceKeyboard(Ticks now) {
  for (int n = keyboard_.RepeatsDue(now); n > 0; --n) Enqueue(keyboard_.HeldKey());
}

void Machine::KeyDown(KeyStroke key) {
  const Ticks now = host_.Now();
  ServiceKeyboard(now);
  keyboard_.Press(key, now, host_.ReportsReleases());
  Enqueue(key);
}

void Machine::KeyUp(uint8_t scan) {
  ServiceKeyboard(host_.Now());
  keyboard_.Release(scan & 0x7F);
}

FrameView Machine::View() const {
  FrameView v;
  v.text = text_.data();
  v.dac = dac_.Data();
  v.paletteMap = paletteMap_.data();
  v.frame = FrameAt(const_cast<Host&>(host_).Now());
  v.startAddress = static_cast<uint16_t>(crtc_.Reg(kCrtcStartHigh) << 8 | crtc_.Reg(kCrtcStartLow));
  v.cursorLocation = crtc_.CursorLocation();
  v.cursorStart = crtc_.Reg(kCrtcCursorStart);
  v.cursorEnd = crtc_.Reg(kCrtcCursorEnd);
  v.charHeight = crtc_.CharHeight();
  v.videoMode = bda_[kBdaVideoMode];
  v.cursorVisible = crtc_.CursorVisible();
  v.blinkEnabled = true;
  return v;
}

// --- BIOS ------------------------------------------------------------------------------

// Interrupt 0x10, function 0x00. Every mode the program asks for becomes mode 3 here: the
// magazine sets no other.
void Machine::SetVideoMode(uint8_t mode) {
  for (uint32_t i = 0; i < kTextBufferSize; i += 2) {
    text_[i] = 0x20;
    text_[i + 1] = 0x07;
  }
  dac_.LoadDefault();
  crtc_.LoadMode3();
  paletteMap_ = kDefaultPaletteMap;
  bda_[kBdaVideoMode] = mode == 2 ? 2 : 3;
  SetBdaWord(kBdaColumns, kTextColumns);
  SetBdaWord(kBdaPageSize, 4096);
  bda_[kBdaRows] = kTextRows - 1;
  SetBdaWord(kBdaCharHeight, 16);
  bda_[kBdaCursorStart] = 0x06;
  bda_[kBdaCursorEnd] = 0x07;
  SetCursorPosition(0, 0);
}

// Interrupt 0x10, function 0x01: start line in the high byte, end line in the low byte.
void Machine::SetCursorShape(uint16_t shape) {
  bda_[kBdaCursorStart] = static_cast<uint8_t>(shape >> 8);
  bda_[kBdaCursorEnd] = static_cast<uint8_t>(shape);
  crtc_.SetReg(kCrtcCursorStart, static_cast<uint8_t>(shape >> 8));
  crtc_.SetReg(kCrtcCursorEnd, static_cast<uint8_t>(shape));
}

// Interrupt 0x10, function 0x02: the cursor bytes and the hardware cursor together.
void Machine::SetCursorPosition(uint8_t col, uint8_t row) {
  bda_[kBdaCursorCol] = col;
  bda_[kBdaCursorRow] = row;
  crtc_.SetCursorLocation(static_cast<uint16_t>(row * kTextColumns + col));
}

// Interrupt 0x16, function 0x03, sub-function 5. The keyboard receives two bits of delay and
// five of rate, so delay code 5 acts as code 1.
void Machine::SetTypematic(uint8_t delayCode, uint8_t rateCode) {
  keyboard_.SetTypematic(delayCode, rateCode);
}

// Interrupt 0x16, function 0x03, sub-function 6.
void Machine::GetTypematic(uint8_t& delayCode, uint8_t& rateCode) const {
  delayCode = keyboard_.DelayCode();
  rateCode = keyboard_.RateCode();
}

// Interrupt 0x15, function 0x86.
void Machine::WaitMicros(uint32_t micros) {
  Block(host_.Now() + Micros(micros), WaitKind::kNone);
}

// Interrupt 0x21, function 0x07: a key without echo and without a break test; a key with no
// character gives 0 and then, on the next call, its scan code.
uint8_t Machine::DosReadKey() {
  if (dosPendingScan_ >= 0) {
    const uint8_t scan = static_cast<uint8_t>(dosPendingScan_);
    dosPendingScan_ = -1;
    return scan;
  }
  if (KeysQueued() == 0) Block(kForever, WaitKind::kKey, true);
  const uint16_t head = BdaWord(kBdaKeyHead);
  const uint16_t word = BdaWord(head);
  uint16_t next = static_cast<uint16_t>(head + 2);
  if (next >= kBdaKeyBufferEnd) next = kBdaKeyBuffer;
  SetBdaWord(kBdaKeyHead, next);
  const uint8_t ch = static_cast<uint8_t>(word);
  if (ch == 0 || ch == 0xE0) {
    dosPendingScan_ = word >> 8;
    return 0;
  }
  return ch;
}

}  // namespace pc
