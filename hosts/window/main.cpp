// movra-window: the issue in a window on the desktop, pixel for pixel as the VGA shows text
// mode. Everything the reader needs is checked before the window opens (the font, the issue,
// the display), so a reader who cannot start gets one line and no window. The program runs on
// the virtual PC until it ends, the window is closed or a signal from outside stops it; after
// its own end the window closes and the closing rows are printed where it was started from.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/reader.h"
#include "hosts/realtime/reader.h"
#include "hosts/window/window.h"
#include "render/font.h"
#include "shell/program.h"

namespace {

constexpr int kMaxScale = 16;

constexpr cli::OptionSpec kOptions[] = {
    {"scale", 0, true, 1, kMaxScale},
    {"aspect", 0, false},
    {"font", 0, true},
    {"key-log", 0, true},
    {"start-from", 0, true},
    {"title-from", 0, true},
};

constexpr cli::ReaderCommand kCommand{
    .program = "movra-window",
    .summary =
        "Reads an issue of movra, the electronic magazine for 80x25 colour text mode, in a\n"
        "window on the desktop, pixel for pixel as a VGA shows it: 9-dot cells, 70 frames\n"
        "a second.",
    .options = kOptions,
    .optionsHelp =
        "      --scale N     open the window at N times the 720x400 picture, 1 to 16\n"
        "                    (default: the largest that fits the screen); a resized\n"
        "                    window shows the largest whole factor that fits, on black\n"
        "      --aspect      the 4:3 shape of a DOS monitor: 720x540 for each factor\n"
        "      --font PATH   a PSF console font (default\n"
        "                    /usr/share/consolefonts/default8x16.psf.gz)\n"
        "      --key-log FILE  at the end, write the run's keys to FILE as a key script\n"
        "                    that movrakit replay plays to the same final state\n"
        "      --start-from FILE\n"
        "                    play the key log FILE at once, showing nothing, and go on\n"
        "                    from where it leaves the issue\n"
        "      --title-from FILE\n"
        "                    show FILE's first line in the title bar, read again at\n"
        "                    each SIGUSR2\n",
    .keysHelp = "  Alt+Enter, F11    full screen on and off (the issue does not see them)\n",
    .exitHelp = "",
    .exitOkHelp = "  0      the issue was read to its end, or the window was closed\n",
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kCommand.program, message.c_str());
  return cli::kExitFailed;
}

// Reads a whole-number option in [low, high]; false after a usage message.
bool IntegerOption(const cli::ParsedArgs& parsed, const char* name, long long low, long long high,
                   int& out, int& exitCode) {
  const std::string* value = parsed.Value(name);
  if (value == nullptr) return true;
  const std::optional<long long> n = cli::ParseInteger(*value, low, high);
  if (!n) {
    exitCode =
        cli::UsageError(kCommand.program, std::string("--") + name + " needs a number from " +
                                              std::to_string(low) + " to " + std::to_string(high) +
                                              ", not '" + cli::Printable(*value) + "'");
    return false;
  }
  out = static_cast<int>(*n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  cli::ReaderArgs args;
  if (const int code = cli::ParseReaderArgs(kCommand, argc, argv, args); code >= 0) return code;
  window::WindowSettings settings;
  int usage = 0;
  if (!IntegerOption(args.parsed, "scale", 1, kMaxScale, settings.scale, usage)) return usage;
  settings.aspect = args.parsed.Has("aspect");
  if (const std::string* title = args.parsed.Value("title-from")) settings.titleFile = *title;
  const std::string* fontOption = args.parsed.Value("font");
  const std::string fontPath = fontOption != nullptr ? *fontOption : render::kDefaultFontPath;
  std::string why;
  const std::optional<render::Font> font = render::LoadFont(fontPath, why);
  if (!font) {
    return Fail(cli::Printable("cannot load the font " + fontPath + ": " + why) +
                (fontOption == nullptr ? " (the console-data package installs it)" : ""));
  }
  // Before SDL starts any thread of its own, so that the signals reach the host's watcher.
  window::BlockStopSignals();
  window::WindowHost host(*font, settings);
  return realtime::RunReader(host, kCommand, args, shell::ProgramEntry);
}
