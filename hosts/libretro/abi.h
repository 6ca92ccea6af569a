// The libretro C interface as this core uses it, declared from the public libretro API
// documentation: the calls a frontend makes into a core, the callbacks it gives it, and the
// constants and structures they pass. Only what the core needs is declared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace retro {

constexpr unsigned kApiVersion = 1;

// Environment commands (the frontend's retro_environment_t).
constexpr unsigned kEnvGetCanDupe = 3;            // bool*: a null frame repeats the last
constexpr unsigned kEnvShutdown = 7;              // no data: the core asks to be closed
constexpr unsigned kEnvSetPixelFormat = 10;       // const PixelFormat*
constexpr unsigned kEnvSetInputDescriptors = 11;  // const InputDescriptor[], null-ended
constexpr unsigned kEnvSetKeyboardCallback = 12;  // const KeyboardCallback*

enum PixelFormat : int { kPixelXrgb8888 = 1 };

// Input devices and the joypad's buttons.
constexpr unsigned kDeviceJoypad = 1;
constexpr unsigned kJoypadB = 0;
constexpr unsigned kJoypadUp = 4;
constexpr unsigned kJoypadDown = 5;
constexpr unsigned kJoypadLeft = 6;
constexpr unsigned kJoypadRight = 7;
constexpr unsigned kJoypadA = 8;
constexpr unsigned kJoypadL = 10;
constexpr unsigned kJoypadR = 11;

// Key codes of the keyboard callback: the unshifted key, letters as lower case ASCII; the
// ranges of letters, digits, keypad digits and F1 to F12, and each other key the core takes
// with the name of its place on a keyboard.
constexpr unsigned kKeyA = 97, kKeyZ = 122, kKey0 = 48, kKey9 = 57;
constexpr unsigned kKeyKp0 = 256, kKeyKp9 = 265, kKeyF1 = 282, kKeyF12 = 293;
struct KeyCode {
  unsigned code;
  const char* place;
};
// clang-format off
constexpr KeyCode kKeyCodes[] = {
    {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {27, "Escape"}, {32, "Space"}, {39, "Quote"},
    {44, "Comma"}, {45, "Minus"}, {46, "Period"}, {47, "Slash"}, {59, "Semicolon"},
    {61, "Equal"}, {91, "BracketLeft"}, {92, "Backslash"}, {93, "BracketRight"},
    {96, "Backquote"}, {127, "Delete"}, {266, "NumpadDecimal"}, {267, "NumpadDivide"},
    {268, "NumpadMultiply"}, {269, "NumpadSubtract"}, {270, "NumpadAdd"}, {271, "NumpadEnter"},
    {273, "ArrowUp"}, {274, "ArrowDown"}, {275, "ArrowRight"}, {276, "ArrowLeft"},
    {277, "Insert"}, {278, "Home"}, {279, "End"}, {280, "PageUp"}, {281, "PageDown"},
};
// clang-format on
// Modifier bits of the keyboard callback.
constexpr uint16_t kModShift = 0x01;
constexpr uint16_t kModCtrl = 0x02;
constexpr uint16_t kModAlt = 0x04;
constexpr uint16_t kModNumLock = 0x100;

using EnvironmentFn = bool (*)(unsigned cmd, void* data);
using VideoRefreshFn = void (*)(const void* data, unsigned width, unsigned height, size_t pitch);
using AudioSampleFn = void (*)(int16_t left, int16_t right);
using AudioBatchFn = size_t (*)(const int16_t* data, size_t frames);
using InputPollFn = void (*)();
using InputStateFn = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);
using KeyboardEventFn = void (*)(bool down, unsigned keycode, uint32_t character,
                                 uint16_t modifiers);

struct KeyboardCallback {
  KeyboardEventFn callback;
};

struct InputDescriptor {
  unsigned port;
  unsigned device;
  unsigned index;
  unsigned id;
  const char* description;
};

struct SystemInfo {
  const char* library_name;
  const char* library_version;
  const char* valid_extensions;  // '|'-separated, without dots
  bool need_fullpath;            // the core opens the content itself, by its path
  bool block_extract;
};

struct GameGeometry {
  unsigned base_width;
  unsigned base_height;
  unsigned max_width;
  unsigned max_height;
  float aspect_ratio;
};

struct SystemTiming {
  double fps;
  double sample_rate;
};

struct SystemAvInfo {
  GameGeometry geometry;
  SystemTiming timing;
};

struct GameInfo {
  const char* path;
  const void* data;
  size_t size;
  const char* meta;
};

constexpr unsigned kRegionNtsc = 0;

}  // namespace retro

// The core's entry points, which the frontend finds by these names.
extern "C" {
void retro_set_environment(retro::EnvironmentFn);
void retro_set_video_refresh(retro::VideoRefreshFn);
void retro_set_audio_sample(retro::AudioSampleFn);
void retro_set_audio_sample_batch(retro::AudioBatchFn);
void retro_set_input_poll(retro::InputPollFn);
void retro_set_input_state(retro::InputStateFn);
void retro_init();
void retro_deinit();
unsigned retro_api_version();
void retro_get_system_info(retro::SystemInfo* info);
void retro_get_system_av_info(retro::SystemAvInfo* info);
void retro_set_controller_port_device(unsigned port, unsigned device);
void retro_reset();
void retro_run();
size_t retro_serialize_size();
bool retro_serialize(void* data, size_t size);
bool retro_unserialize(const void* data, size_t size);
void retro_cheat_reset();
void retro_cheat_set(unsigned index, bool enabled, const char* code);
bool retro_load_game(const retro::GameInfo* game);
bool retro_load_game_special(unsigned type, const retro::GameInfo* info, size_t count);
void retro_unload_game();
unsigned retro_get_region();
void* retro_get_memory_data(unsigned id);
size_t retro_get_memory_size(unsigned id);
}
