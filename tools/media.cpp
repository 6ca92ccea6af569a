// `movrakit render` and `movrakit record`: the kit's picture subcommands. Both draw through the
// shared pixel renderer with the VGA font read from a console font file; render writes one PNG,
// record runs the magazine headless on a key script, as replay does, and keeps every frame the
// display presents in an animated GIF.
#include "tools/media.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "console/pc/clock.h"
#include "console/pc/hardware.h"
#include "console/pc/machine.h"
#include "hosts/headless/headless.h"
#include "render/font.h"
#include "render/png.h"
#include "render/render.h"
#include "shell/program.h"
#include "tools/media/dump.h"
#include "tools/media/gif.h"
#include "tools/media/picture.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRenderUsage =
    "usage: movrakit render (--image NAME | FILE.ans | FILE.bin | FILE (--entry N | --title T))\n"
    "                       -o FILE.png [--dots 8|9] [--ice | --blink] [--aspect] [--font PATH]\n"
    "       movrakit render --dump NAME.json -o FILE.png [--dots 8|9] [--aspect] [--font PATH]\n"
    "  draws a built-in image, an ANSI or raw screen file, or one entry's body of an\n"
    "  ARTICLES.DAT (N from 0 as movrakit list shows it) as a PNG picture; with --dump, the\n"
    "  display as a desktop window shows a machine state that movrakit replay dumped\n"
    "  --dots 8|9   cell width (default 9, or what the file's SAUCE record asks for)\n"
    "  --ice        attribute bit 7 is a bright background (default for iCE art)\n"
    "  --blink      attribute bit 7 blinks; the picture shows the visible half\n"
    "  --aspect     stretch to the 4:3 shape of a DOS monitor\n"
    "  --font PATH  a PSF console font (default /usr/share/consolefonts/default8x16.psf.gz)\n";

constexpr const char* kRecordUsage =
    "usage: movrakit record [--dir DIR] [--heap BYTES] SCRIPT -o FILE.gif [--dots 8|9] [--fps N]\n"
    "                       [--font PATH]\n"
    "  runs the magazine headless in DIR with the key script SCRIPT (a file, or - for\n"
    "  standard input), as movrakit replay does, and records every frame the 70 Hz display\n"
    "  presents, then the screen as the program left it for two seconds, as an animated GIF\n"
    "  --dots 8|9   cell width (default 9)\n"
    "  --fps N      at most N frames a second, 1 to 70 (default 50: browsers slow down\n"
    "               frames shorter than 2/100 s, so faster frames are merged; 70 keeps\n"
    "               every frame)\n"
    "  --font PATH  a PSF console font (default /usr/share/consolefonts/default8x16.psf.gz)\n";

// How long the last screen stays in a recording, in centiseconds.
constexpr int kFinalHoldCentis = 200;
// The exit code replay gives when the script ran out before the program ended.
constexpr int kScriptRanOut = 124;

int Fail(const char* command, const std::string& message) {
  std::cerr << "movrakit " << command << ": " << message << "\n";
  return 2;
}

bool ParseNumber(const std::string& s, long long lo, long long hi, long long& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size() && out >= lo && out <= hi;
}

// The arguments of one subcommand: options that take a value, flags, and loose words.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  std::vector<std::string> words;
  std::string error;

  const std::string* Value(const std::string& name) const {
    const std::string* found = nullptr;
    for (const auto& [n, v] : values) {
      if (n == name) found = &v;
    }
    return found;
  }
  bool Flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
  }
};

Arguments Parse(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
                const std::vector<std::string>& flags) {
  Arguments a;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--output") name = "-o";
    const bool takesValue = std::find(withValue.begin(), withValue.end(), name) != withValue.end();
    if (takesValue) {
      if (i + 1 >= args.size()) {
        a.error = name + " needs a value";
        return a;
      }
      if (a.Value(name) != nullptr) {
        a.error = name + " is given twice";
        return a;
      }
      a.values.emplace_back(name, args[++i]);
    } else if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      a.flags.push_back(name);
    } else if (name == "-" || name.empty() || name[0] != '-') {
      a.words.push_back(name);
    } else {
      a.error = "unknown option '" + name + "'";
      return a;
    }
  }
  return a;
}

bool ParseDots(const Arguments& a, bool& nineDots, std::string& error) {
  const std::string* dots = a.Value("--dots");
  if (dots == nullptr) return true;
  if (*dots != "8" && *dots != "9") {
    error = "--dots needs 8 or 9, not '" + *dots + "'";
    return false;
  }
  nineDots = *dots == "9";
  return true;
}

std::optional<render::Font> LoadFontFor(const Arguments& a, std::string& error) {
  const std::string* path = a.Value("--font");
  const std::string file = path != nullptr ? *path : render::kDefaultFontPath;
  std::string why;
  std::optional<render::Font> font = render::LoadFont(file, why);
  if (!font) {
    error = "cannot load the font " + file + ": " + why +
            (path == nullptr ? " (the console-data package installs it)" : "");
  }
  return font;
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  fs::path temp = path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::error_code ec;
      fs::remove(temp, ec);
      error = "cannot write " + path.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    error = "cannot write " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::string RTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// `render --dump`: the frame a dumped state shows, with the cursor, through the same renderer
// and options as the desktop window.
int RenderDump(const std::string& path, const std::string& output, const Arguments& a) {
  constexpr const char* kName = "render";
  std::string error;
  bool nineDots = true;
  if (!ParseDots(a, nineDots, error)) return Fail(kName, error);
  const std::optional<media::FrameDump> dump = media::ReadDump(path, error);
  if (!dump) return Fail(kName, error);
  const std::optional<render::Font> font = LoadFontFor(a, error);
  if (!font) return Fail(kName, error);
  render::RenderOptions options;
  options.nineDots = nineDots;
  options.dosAspect = a.Flag("--aspect");
  render::Image frame =
      render::BlankImage(render::FrameWidth(options), render::FrameHeight(options));
  render::RenderFrame(dump->View(), options, *font, frame.View());
  const std::vector<uint8_t> png =
      render::EncodePng(frame.width, frame.height, frame.pixels.data(), error);
  if (png.empty()) return Fail(kName, "cannot encode the PNG: " + error);
  if (!WriteBytes(output, png, error)) return Fail(kName, error);
  return 0;
}

}  // namespace

int RenderMain(const std::vector<std::string>& args) {
  constexpr const char* kName = "render";
  const Arguments a =
      Parse(args, {"-o", "--image", "--entry", "--title", "--dots", "--font", "--dump"},
            {"--ice", "--blink", "--aspect", "--help", "-h"});
  if (a.Flag("--help") || a.Flag("-h")) {
    std::cout << kRenderUsage;
    return 0;
  }
  if (!a.error.empty()) {
    std::cerr << kRenderUsage;
    return Fail(kName, a.error);
  }
  const std::string* output = a.Value("-o");
  const std::string* image = a.Value("--image");
  const std::string* entry = a.Value("--entry");
  const std::string* title = a.Value("--title");
  if (const std::string* dump = a.Value("--dump")) {
    if (image != nullptr || entry != nullptr || title != nullptr || !a.words.empty()) {
      return Fail(kName, "--dump draws a dumped state alone, not an image, a file or an entry");
    }
    if (a.Flag("--ice") || a.Flag("--blink")) {
      return Fail(kName, "--dump draws bit 7 as the dumped state had it: drop --ice and --blink");
    }
    if (output == nullptr) return Fail(kName, "name the picture to write with -o FILE.png");
    return RenderDump(*dump, *output, a);
  }
  if (a.words.size() > 1) return Fail(kName, "give one file to draw, not " + a.words[1] + " too");
  if (image != nullptr && !a.words.empty()) {
    return Fail(kName, "draw either --image " + *image + " or the file " + a.words[0]);
  }
  if (image == nullptr && a.words.empty()) {
    std::cerr << kRenderUsage;
    return Fail(kName, "name what to draw: --image NAME, a .ans or .bin file, or an entry");
  }
  if (entry != nullptr && title != nullptr) {
    return Fail(kName, "name the entry once: --entry N or --title T, not both");
  }
  if (image != nullptr && (entry != nullptr || title != nullptr)) {
    return Fail(kName, "--entry and --title pick an entry of an ARTICLES.DAT, not of an image");
  }
  if (output == nullptr) return Fail(kName, "name the picture to write with -o FILE.png");
  if (a.Flag("--ice") && a.Flag("--blink")) {
    return Fail(kName, "--ice and --blink contradict each other: choose one");
  }
  bool nineDots = true;
  std::string error;
  if (!ParseDots(a, nineDots, error)) return Fail(kName, error);

  std::optional<media::Picture> picture;
  if (image != nullptr) {
    picture = media::BuiltInPicture(*image, error);
  } else if (entry != nullptr || title != nullptr) {
    media::EntryChoice choice;
    if (entry != nullptr) {
      long long n = 0;
      if (!ParseNumber(*entry, 0, 254, n)) {
        return Fail(kName, "--entry needs an entry number from 0 to 254, not '" + *entry + "'");
      }
      choice.index = static_cast<int>(n);
    } else {
      choice.title = *title;
    }
    picture = media::EntryPicture(a.words[0], choice, error);
  } else {
    picture = media::ArtPicture(a.words[0], error);
    if (!picture && error.find("neither") != std::string::npos) {
      error += "; for an entry of an ARTICLES.DAT add --entry N or --title T";
    }
  }
  if (!picture) return Fail(kName, error);

  render::RenderOptions options;
  options.cursor = false;
  options.nineDots = a.Value("--dots") != nullptr ? nineDots : picture->nineDots;
  options.ice = a.Flag("--ice") || (picture->ice && !a.Flag("--blink"));
  options.dosAspect = a.Flag("--aspect");
  const std::optional<render::Font> font = LoadFontFor(a, error);
  if (!font) return Fail(kName, error);

  const std::optional<render::Image> drawn =
      render::RenderScreenImage(picture->rows.data(), picture->RowCount(), options, *font, error);
  if (!drawn) return Fail(kName, "cannot draw it: " + error);
  const std::vector<uint8_t> png =
      render::EncodePng(drawn->width, drawn->height, drawn->pixels.data(), error);
  if (png.empty()) return Fail(kName, "cannot encode the PNG: " + error);
  if (!WriteBytes(*output, png, error)) return Fail(kName, error);
  return 0;
}

int RecordMain(const std::vector<std::string>& args) {
  constexpr const char* kName = "record";
  const Arguments a =
      Parse(args, {"-o", "--dir", "--heap", "--dots", "--fps", "--font"}, {"--help", "-h"});
  if (a.Flag("--help") || a.Flag("-h")) {
    std::cout << kRecordUsage;
    return 0;
  }
  if (!a.error.empty()) {
    std::cerr << kRecordUsage;
    return Fail(kName, a.error);
  }
  if (a.words.empty()) {
    std::cerr << kRecordUsage;
    return Fail(kName, "name the key script to record");
  }
  if (a.words.size() > 1) return Fail(kName, "give one key script, not " + a.words[1] + " too");
  const std::string* output = a.Value("-o");
  if (output == nullptr) return Fail(kName, "name the animation to write with -o FILE.gif");

  pc::MachineSettings settings;
  if (const std::string* dir = a.Value("--dir")) {
    if (!fs::is_directory(*dir)) return Fail(kName, "there is no folder " + *dir);
    settings.dir = *dir;
  }
  if (const std::string* heap = a.Value("--heap")) {
    long long n = 0;
    if (!ParseNumber(*heap, 0, pc::Heap::kMaxSize, n)) {
      return Fail(kName, "--heap needs a number of bytes from 0 to 100000");
    }
    settings.heapSize = static_cast<uint32_t>(n);
  }
  bool nineDots = true;
  std::string error;
  if (!ParseDots(a, nineDots, error)) return Fail(kName, error);
  int fps = media::kDefaultFps;
  if (const std::string* value = a.Value("--fps")) {
    long long n = 0;
    if (!ParseNumber(*value, 1, media::kMaxFps, n)) {
      return Fail(kName, "--fps needs a number of frames a second from 1 to 70");
    }
    fps = static_cast<int>(n);
  }

  const std::string& script = a.words[0];
  std::string text;
  if (script == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(script, std::ios::binary);
    if (!in) return Fail(kName, "cannot read the script " + script);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto actions = headless::ParseScript(text, error);
  if (!actions) return Fail(kName, script + " " + error);
  const std::optional<render::Font> font = LoadFontFor(a, error);
  if (!font) return Fail(kName, error);

  render::RenderOptions options;
  options.nineDots = nineDots;
  render::Image frame =
      render::BlankImage(render::FrameWidth(options), render::FrameHeight(options));
  media::GifOptions gifOptions;
  gifOptions.width = frame.width;
  gifOptions.height = frame.height;
  gifOptions.ticksPerSecond = pc::kTicksPerSecond;
  gifOptions.minDelay = media::MinDelayForFps(fps);
  media::GifRecorder recorder;
  if (!recorder.Open(*output, gifOptions, error)) return Fail(kName, error);

  headless::ScriptedHost host(std::move(*actions));
  pc::Machine machine(host, settings);
  std::string frameError;
  host.onFrame = [&](const pc::FrameView& view) {
    if (!frameError.empty()) return;
    render::RenderFrame(view, options, *font, frame.View());
    recorder.AddFrame(frame.pixels.data(), pc::FrameStart(view.frame), frameError);
  };
  const pc::ProgramResult& result = machine.Run(shell::ProgramEntry);
  if (!frameError.empty()) return Fail(kName, frameError);

  // The display goes on showing what the program left in video memory; that screen is seen
  // from the next retrace on and closes the recording.
  pc::FrameView last = machine.View();
  last.frame = pc::FrameAt(host.Now()) + 1;
  render::RenderFrame(last, options, *font, frame.View());
  const pc::Ticks lastStart = pc::FrameStart(last.frame);
  if (!recorder.AddFrame(frame.pixels.data(), lastStart, error) ||
      !recorder.Finish(lastStart + kFinalHoldCentis * pc::kTicksPerSecond / 100, error)) {
    return Fail(kName, error);
  }
  std::cerr << "movrakit record: wrote " << *output << ": " << recorder.FramesWritten()
            << " frames, " << recorder.CentisecondsWritten() / 100.0 << " s\n";
  if (!result.ended) {
    std::cerr << "movrakit record: the script ran out while the program was still running\n";
    return kScriptRanOut;
  }
  const auto rows = headless::ScreenText(machine.Text());
  const int cursorRow = machine.Bda()[pc::kBdaCursorRow];
  for (int r = 0; r < cursorRow && r < 25; ++r) std::cout << RTrim(rows[r]) << "\n";
  return result.exitCode;
}

}  // namespace tools
