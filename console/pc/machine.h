// The virtual PC: the one place that knows what the hardware, the BIOS, DOS and the
// language run time do. It holds the machine's memory (the colour text buffer and the BIOS
// data area as real bytes), dispatches port I/O to the device models, provides the BIOS and
// DOS services and the run time, and turns every blocking point of the program into a
// request to its host to let time pass.
//
// The program reaches the machine only through the free functions of io.h, bios.h and
// runtime.h, which act on the current machine; hosts, tools and tests use this class.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/pc/devices.h"
#include "console/pc/hardware.h"
#include "console/pc/heap.h"
#include "console/pc/host.h"

namespace pc {

// A file the host serves in DOS's current directory under a DOS name, whatever its own name
// and folder: a reader pointed at `issue-3.dat` serves it under the name the program opens.
struct ServedFile {
  std::string dosName;  // matched without regard to case, as DOS names are
  std::string path;     // the host's file
};

struct MachineSettings {
  uint32_t heapSize = Heap::kMaxSize;  // what DOS can give the program, down to none
  uint8_t bootMode = 3;                // the video mode DOS leaves the display in
  std::string dosCommand = "MOVRA";    // the command shown on the DOS screen at power-on
  std::string dir = ".";               // DOS's current directory
  std::vector<ServedFile> servedFiles;
};

// A file the program asked DOS to open and did not get.
struct RefusedOpen {
  std::string dosName;      // the name the program asked for
  std::string path;         // the host file it looked for
  int dosError = 0;         // the DOS error code the program saw
  bool notRegular = false;  // the name exists but is a device, a pipe or a folder
};

// How the program ended, as the run time reports it.
struct ProgramResult {
  bool ended = false;  // false when the host stopped the program where it stood
  int exitCode = 0;
  int errorCode = 0;                      // run-time error number, 0 for none
  std::string report;                     // "Runtime error NNN at XXXX:XXXX." or empty
  std::vector<RefusedOpen> refusedOpens;  // in the order the program asked
};

class Machine {
 public:
  Machine(Host& host, MachineSettings settings = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  // Puts the machine back at power-on, as a new one with the same host and settings: memory,
  // devices, heap, run time and result. Files the program left open are closed.
  void Reset();

  // --- For hosts -------------------------------------------------------------------------
  void KeyDown(KeyStroke key);
  void KeyUp(uint8_t scan);
  void CtrlBreak() { breakPending_ = true; }
  bool BreakPending() const { return breakPending_; }
  void ClearBreak() { breakPending_ = false; }
  FrameView View() const;
  Ticks Now() { return host_.Now(); }
  WaitKind Waiting() const { return waiting_; }
  bool Blocked() const { return blocked_; }
  // How many times the program has blocked so far: a host can tell a new wait from the same
  // wait continuing after it delivered input.
  uint64_t BlockCount() const { return blockCount_; }
  // When the program's current block began (while Blocked()): a key wait that began long ago
  // has left the machine as it was then, but for the time.
  Ticks BlockedSince() const { return blockedSince_; }

  // --- State, for hosts, tools and tests -------------------------------------------------
  uint8_t* Text() { return text_.data(); }
  const uint8_t* Text() const { return text_.data(); }
  uint8_t* Bda() { return bda_.data(); }
  const uint8_t* Bda() const { return bda_.data(); }
  Dac& DacModel() { return dac_; }
  const Dac& DacModel() const { return dac_; }
  Crtc& CrtcModel() { return crtc_; }
  const Crtc& CrtcModel() const { return crtc_; }
  Keyboard& KeyboardModel() { return keyboard_; }
  const Keyboard& KeyboardModel() const { return keyboard_; }
  Heap& ProgramHeap() { return heap_; }
  const Heap& ProgramHeap() const { return heap_; }
  const MachineSettings& Settings() const { return settings_; }
  const ProgramResult& Result() const { return result_; }
  uint16_t BdaWord(uint16_t offset) const;
  void SetBdaWord(uint16_t offset, uint16_t value);
  int KeysQueued() const;

  // --- Memory and ports (io.h) ----------------------------------------------------------
  // Memory outside the two modelled areas reads as an open bus and ignores writes.
  uint8_t PeekB(uint32_t linear) const {
    if (linear - kTextLinear < kTextBufferSize) return text_[linear - kTextLinear];
    if (linear - kBdaLinear < kBiosDataSize) return bda_[linear - kBdaLinear];
    return 0xFF;
  }
  void PokeB(uint32_t linear, uint8_t value) {
    if (linear - kTextLinear < kTextBufferSize) {
      text_[linear - kTextLinear] = value;
    } else if (linear - kBdaLinear < kBiosDataSize) {
      bda_[linear - kBdaLinear] = value;
    }
  }
  // The DAC ports are the busiest (a fade moves 2,000 bytes through them a frame), so they
  // are handled inline; the rest dispatch in InPort / OutPort.
  uint8_t In(uint16_t port) { return port == kPortDacData ? dac_.ReadData() : InPort(port); }
  void Out(uint16_t port, uint8_t value) {
    switch (port) {
      case kPortDacData:
        return dac_.WriteData(value);
      case kPortDacState:
        return dac_.SetReadIndex(value);
      case kPortDacWriteIndex:
        return dac_.SetWriteIndex(value);
      default:
        return OutPort(port, value);
    }
  }
  void OutW(uint16_t port, uint16_t value);

  // --- BIOS and DOS (bios.h) ------------------------------------------------------------
  void SetVideoMode(uint8_t mode);
  void SetCursorShape(uint16_t shape);
  void SetCursorPosition(uint8_t col, uint8_t row);
  void SetTypematic(uint8_t delayCode, uint8_t rateCode);
  void GetTypematic(uint8_t& delayCode, uint8_t& rateCode) const;
  void WaitMicros(uint32_t micros);
  uint8_t DosReadKey();

  // --- The run time (runtime.h) -----------------------------------------------------------
  struct RuntimeState;
  RuntimeState& Runtime() { return *runtime_; }
  // Lets time pass until `deadline`, or until a key is queued when `untilKey` is set.
  void Block(Ticks deadline, WaitKind kind, bool untilKey = false);
  // The run time notes each file it could not open, for the host to explain afterwards.
  void NoteRefusedOpen(RefusedOpen refused) { result_.refusedOpens.push_back(std::move(refused)); }
  // Runs `entry` as the program, from module initialisation to the return to DOS.
  const ProgramResult& Run(void (*entry)());

 private:
  static constexpr uint32_t kBdaLinear = kBiosDataSegment * 16u;
  static constexpr uint32_t kTextLinear = kTextSegment * 16u;
  uint8_t InPort(uint16_t port);
  void OutPort(uint16_t port, uint8_t value);
  void Enqueue(KeyStroke key);
  void ServiceKeyboard(Ticks now);
  uint8_t ReadStatus();
  void LoadDosScreen();
  // What power-on puts in the BIOS data area, the devices and the screen.
  void PowerOn();
  // Closes every file the program still has open, as DOS does when a program ends.
  void CloseFiles();

  Host& host_;
  MachineSettings settings_;
  std::array<uint8_t, kTextBufferSize> text_{};
  std::array<uint8_t, kBiosDataSize> bda_{};
  Dac dac_;
  Crtc crtc_;
  Keyboard keyboard_;
  Heap heap_;
  std::array<uint8_t, 16> paletteMap_{};
  bool statusReadBefore_ = false;
  bool lastStatusRetrace_ = false;
  Ticks lastStatusRead_ = 0;  // when the previous poll of the status port was answered
  bool portReadSinceWait_ = false;
  bool blocked_ = false;
  uint64_t blockCount_ = 0;
  Ticks blockedSince_ = 0;
  WaitKind waiting_ = WaitKind::kNone;
  int dosPendingScan_ = -1;
  bool breakPending_ = false;
  std::unique_ptr<RuntimeState> runtime_;
  ProgramResult result_;
};

// The machine the program runs on. Set while a machine exists; the free functions of io.h,
// bios.h and runtime.h act on it.
extern Machine* g_currentMachine;
inline Machine& Current() {
  return *g_currentMachine;
}

}  // namespace pc
