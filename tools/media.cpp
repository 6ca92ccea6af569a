// `movrakit render` and `movrakit record`: the kit's picture subcommands. Both draw through the
// shared pixel renderer with the VGA font read from a console font file; render writes one PNG,
// record runs the magazine headless on a key script, as replay does, and keeps every frame the
// display presents in an animated GIF or a lossless animated WebP.
#include "tools/media.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "console/pc/clock.h"
#include "console/pc/hardware.h"
#include "console/pc/machine.h"
#include "files/write.h"
#include "hosts/headless/headless.h"
#include "render/font.h"
#include "render/png.h"
#include "render/render.h"
#include "shell/program.h"
#include "tools/command.h"
#include "tools/media/dump.h"
#include "tools/media/gif.h"
#include "tools/media/picture.h"
#include "tools/media/webp.h"
#include "tools/replay.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr cli::OptionSpec kRenderOptions[] = {
    {"image", 0, true},         {"entry", 0, true}, {"title", 0, true},  {"output", 'o', true},
    {"dots", 0, true},          {"ice", 0, false},  {"blink", 0, false}, {"aspect", 0, false},
    {"font", 0, true},          {"dump", 0, true},  {"type", 0, true},   {"columns", 0, true},
    {"ignore-sauce", 0, false},
};
const Subcommand kRender{
    "movrakit render",
    kRenderOptions,
    {.usage = "movrakit render [OPTION]... --image=NAME -o FILE.png\n"
              "movrakit render [OPTION]... ART-FILE -o FILE.png\n"
              "movrakit render [OPTION]... FILE (--entry=N | --title=T) -o FILE.png\n"
              "movrakit render [OPTION]... --dump=NAME.json -o FILE.png\n",
     .about = "Draw a built-in image, an art file, or one entry's body of an ARTICLES.DAT as\n"
              "a PNG picture, cell by cell as the VGA shows it; with --dump, the display as a\n"
              "desktop window shows a machine state that movrakit replay dumped. An art file\n"
              "(ANSI, BIN, XBin, ArtWorx, iCE Draw, PCBoard, TundraDraw, plain or colour-coded\n"
              "text) is drawn as its maker drew it: at its own width, in its own font and\n"
              "palette when it carries them. An entry is drawn as the reader shows it.\n",
     .options = "      --image=NAME      a built-in image (IntroImage, MainMenuImage, ...)\n"
                "      --entry=N         the entry with index N of the data file FILE, from 0\n"
                "      --title=T         the first entry of FILE titled T, case of a-z ignored\n"
                "      --dump=NAME.json  a state written by a dump line of movrakit replay\n"
                "      --type=TYPE       read the art file as TYPE (ans, bin, xb, adf, idf, pcb,\n"
                "                        tnd, asc or txt) instead of the type its content or\n"
                "                        name shows\n"
                "      --columns=N       the width of an ANSI, BIN, PCBoard or text file, 1 to\n"
                "                        1000 (default: the SAUCE record's, else 80)\n"
                "      --ignore-sauce    take nothing from the file's SAUCE record\n"
                "  -o, --output=FILE     write the picture to FILE; - is standard output\n"
                "      --dots=8|9        the cell width (default 9, or what the SAUCE record of\n"
                "                        the file asks for)\n"
                "      --ice             attribute bit 7 is a bright background (the default for\n"
                "                        iCE art)\n"
                "      --blink           attribute bit 7 blinks; the picture shows the visible\n"
                "                        half\n"
                "      --aspect          stretch to the 4:3 shape of a DOS monitor\n"
                "      --font=PATH       a PSF console font (default\n"
                "                        /usr/share/consolefonts/default8x16.psf.gz, from\n"
                "                        console-data)\n",
     .failed = "the source could not be read or drawn, or FILE could not be written"}};

// `render --dump`: the frame a dumped state shows, with the cursor, through the same renderer
// and options as the desktop window.
int RenderDump(const std::string& path, const std::string& output, const cli::ParsedArgs& a);

constexpr cli::OptionSpec kRecordOptions[] = {
    {"dir", 0, true}, {"heap", 0, true}, {"output", 'o', true},     {"dots", 0, true},
    {"fps", 0, true}, {"font", 0, true}, {"full-frames", 0, false}, {"format", 0, true},
};
const Subcommand kRecord{
    "movrakit record",
    kRecordOptions,
    {.usage = "movrakit record [OPTION]... SCRIPT [DIR | FILE] -o FILE.gif|FILE.webp\n",
     .about = "Run the magazine headless with the key script SCRIPT (a file, or - for standard\n"
              "input), as movrakit replay does, and record every frame the 70 Hz display\n"
              "presents, then the screen as the program left it for two seconds, as an\n"
              "animated GIF or, for a FILE named .webp, a lossless animated WebP timed to the\n"
              "millisecond. A script that ends before the program does makes a clip.\n",
     .options =
         "      --dir=DIR         run in DIR, the folder of the issue, as a DIR after SCRIPT\n"
         "                        does (default: the current one; FILE is an issue's data\n"
         "                        file under any name)\n"
         "      --heap=BYTES      the heap DOS gives the program, 0 to 100000 (default\n"
         "                        100000)\n"
         "  -o, --output=FILE     write the animation to FILE; - is standard output\n"
         "      --format=gif|webp the format of the animation (default: as FILE is named,\n"
         "                        a GIF for standard output or a name without an\n"
         "                        extension; any extension but .gif and .webp is refused)\n"
         "      --dots=8|9        the cell width (default 9)\n"
         "      --fps=N           at most N frames a second, 1 to 70 (default 50 for a GIF:\n"
         "                        browsers slow down its frames shorter than 2/100 s, so\n"
         "                        faster ones are merged; 70, every frame, for a WebP)\n"
         "      --font=PATH       a PSF console font (default\n"
         "                        /usr/share/consolefonts/default8x16.psf.gz, from\n"
         "                        console-data)\n"
         "      --full-frames     write every frame whole (by default a frame holds only\n"
         "                        the rectangle that changed since the last one)\n",
     .details = "The script's lines are those of movrakit replay. On standard error record says\n"
                "how many frames and seconds it wrote, and how the run ended; the closing line\n"
                "the program leaves is printed on standard output (unless the animation goes\n"
                "there).\n",
     .failed = "SCRIPT or the issue could not be read, SCRIPT has a wrong line, or the\n"
               "     animation could not be written"}};

// How long the last screen stays in a recording.
constexpr pc::Ticks kFinalHold = 2 * pc::kTicksPerSecond;

// The choice decides which recorder RecordMain opens, the default frame rate and whether
// --full-frames is allowed.
enum class Format { kGif, kWebp };

// The format a name asks for by its extension, any case: kNone for standard output or a name
// without an extension, kUnknown (with `ext` set) for any extension but .gif and .webp.
enum class Named { kNone, kGif, kWebp, kPng, kUnknown };
Named FormatOfName(const std::string& name, std::string& ext) {
  if (name == kStandardStream) return Named::kNone;
  ext = fs::path(name).extension().string();
  std::string lower = ext;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || lower == ".") return Named::kNone;
  if (lower == ".gif") return Named::kGif;
  if (lower == ".webp") return Named::kWebp;
  if (lower == ".png") return Named::kPng;
  return Named::kUnknown;
}

// The format of the recording: the one FILE's extension names, which --format, where given,
// must agree with; --format alone for standard output or a name without an extension, else a
// GIF. A .png or any other extension is refused, so that no file is written under a name that
// says another format.
std::optional<Format> ChooseFormat(const cli::ParsedArgs& a, const std::string& output,
                                   std::string& error) {
  std::string ext;
  const Named named = FormatOfName(output, ext);
  if (named == Named::kPng) {
    error =
        "record writes an animation, and a .png holds one picture here: name FILE .gif or "
        ".webp (movrakit render writes one screen as a PNG)";
    return std::nullopt;
  }
  if (named == Named::kUnknown) {
    error = "cannot tell the format from the extension '" + cli::Printable(ext) + "' of " +
            cli::Printable(output) + ": name FILE .gif or .webp";
    return std::nullopt;
  }
  const std::string* format = a.Value("format");
  if (format == nullptr) return named == Named::kWebp ? Format::kWebp : Format::kGif;
  if (*format != "gif" && *format != "webp") {
    error = "--format needs gif or webp, not '" + cli::Printable(*format) + "'";
    return std::nullopt;
  }
  const Format asked = *format == "gif" ? Format::kGif : Format::kWebp;
  if (named != Named::kNone && (named == Named::kWebp) != (asked == Format::kWebp)) {
    error = "--format " + *format + " contradicts the name " + cli::Printable(output);
    return std::nullopt;
  }
  return asked;
}

// Without --dots the function succeeds and leaves nineDots as it was, so the caller's initial
// value is the default. A caller that must tell a default from a given value has to ask
// Has("dots") itself, as RenderMain does.
bool ParseDots(const cli::ParsedArgs& a, bool& nineDots, std::string& error) {
  const std::string* dots = a.Value("dots");
  if (dots == nullptr) return true;
  if (*dots != "8" && *dots != "9") {
    error = "--dots needs 8 or 9, not '" + cli::Printable(*dots) + "'";
    return false;
  }
  nineDots = *dots == "9";
  return true;
}

std::optional<render::Font> LoadFontFor(const cli::ParsedArgs& a, std::string& error) {
  const std::string* path = a.Value("font");
  const std::string file = path != nullptr ? *path : render::kDefaultFontPath;
  std::string why;
  std::optional<render::Font> font = render::LoadFont(file, why);
  if (!font) {
    // The hint about the package is added only for the default path; for a path the user chose it
    // would point to the wrong remedy.
    error = "cannot load the font " + file + ": " + why +
            (path == nullptr ? " (the console-data package installs it)" : "");
  }
  return font;
}

// The name of a temporary folder for a recording that goes to standard output.
fs::path TemporaryFolder(std::string& error) {
  // mkdtemp overwrites the six X's in place with the characters it picks, so the pattern must be a
  // writable string and must end in them.
  std::string pattern = (fs::temp_directory_path() / "movrakit-record.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return {};
  }
  // The pattern now holds the real name of the folder. The failure path above returns an empty
  // path instead, which is what RecordMain tests for.
  return pattern;
}

// Copies a finished recording to standard output a piece at a time: a long one can be larger
// than any file the kit reads whole.
bool CopyToStandardOutput(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> piece(1 << 16);
  // WriteAll goes straight to the descriptor, past the buffer of std::cout. Text still held there
  // would otherwise come out after the animation or in the middle of it.
  std::cout.flush();
  while (in) {
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count. A file of 150,000 bytes goes out as 65,536, 65,536 and 18,928; gcount gives that last
    // size, and the loop ends after it is written.
    const auto got = static_cast<size_t>(in.gcount());
    if (!files::WriteAll(STDOUT_FILENO, std::span<const uint8_t>(piece.data(), got))) {
      error = std::string("cannot write to standard output: ") + std::strerror(errno);
      return false;
    }
  }
  // A normal end of file also sets failbit, so the test is for badbit, which marks a real read
  // error.
  if (in.bad()) {
    error = "cannot read back the recording " + path.string();
    return false;
  }
  return true;
}

// RenderMain has already refused the options that do not fit a dump, so only --dots, --aspect and
// --font are left to read. A bad --dots value is a usage error; whatever goes wrong later is a
// failure of the command.
int RenderDump(const std::string& path, const std::string& output, const cli::ParsedArgs& a) {
  std::string error;
  bool nineDots = true;
  if (!ParseDots(a, nineDots, error)) return cli::UsageError(kRender.name, error);
  // This comes before the dump and the font are read, so that a refusal costs no work.
  if (output == kStandardStream && !StandardOutputTakesBinary(error)) return Fail(kRender, error);
  const std::optional<media::FrameDump> dump = media::ReadDump(path, error);
  if (!dump) return Fail(kRender, error);
  const std::optional<render::Font> font = LoadFontFor(a, error);
  if (!font) return Fail(kRender, error);
  render::RenderOptions options;
  // Neither the cursor nor the meaning of bit 7 is set here: the cursor option keeps its default,
  // and bit 7 follows the dumped state.
  options.nineDots = nineDots;
  options.dosAspect = a.Has("aspect");
  // The size depends on the cell width and the aspect, so both options must be set before the
  // image is made.
  render::Image frame =
      render::BlankImage(render::FrameWidth(options), render::FrameHeight(options));
  render::RenderFrame(dump->View(), options, *font, frame.View());
  const std::vector<uint8_t> png =
      render::EncodePng(frame.width, frame.height, frame.pixels.data(), error);
  // A PNG has at least its signature, so an empty result can stand for failure.
  if (png.empty()) return Fail(kRender, "cannot encode the PNG: " + error);
  if (!WriteOutput(output, png, true, error)) return Fail(kRender, error);
  return cli::kExitOk;
}

}  // namespace

int RenderMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kRender, args, exitCode);
  if (!a) return exitCode;
  const auto usage = [](const std::string& message) {
    return cli::UsageError(kRender.name, message);
  };
  const std::string* output = a->Value("output");
  const std::string* image = a->Value("image");
  const std::string* entry = a->Value("entry");
  const std::string* title = a->Value("title");
  const std::vector<std::string>& words = a->operands;
  if (const std::string* dump = a->Value("dump")) {
    if (image != nullptr || entry != nullptr || title != nullptr || !words.empty()) {
      return usage("--dump draws a dumped state alone, not an image, a file or an entry");
    }
    if (a->Has("ice") || a->Has("blink")) {
      return usage("--dump draws bit 7 as the dumped state had it: drop --ice and --blink");
    }
    if (output == nullptr) return usage("name the picture to write with -o FILE.png");
    return RenderDump(*dump, *output, *a);
  }
  if (words.size() > 1) {
    return usage("give one file to draw, not " + cli::Printable(words[1]) + " too");
  }
  if (image != nullptr && !words.empty()) {
    return usage("draw either --image " + cli::Printable(*image) + " or the file " +
                 cli::Printable(words[0]));
  }
  if (image == nullptr && words.empty()) {
    return usage("name what to draw: --image NAME, a .ans or .bin file, or an entry");
  }
  if (entry != nullptr && title != nullptr) {
    return usage("name the entry once: --entry N or --title T, not both");
  }
  if (image != nullptr && (entry != nullptr || title != nullptr)) {
    return usage("--entry and --title pick an entry of an ARTICLES.DAT, not of an image");
  }
  if (output == nullptr) return usage("name the picture to write with -o FILE.png");
  if (a->Has("ice") && a->Has("blink")) {
    return usage("--ice and --blink contradict each other: choose one");
  }
  bool nineDots = true;
  std::string error;
  if (!ParseDots(*a, nineDots, error)) return usage(error);
  media::EntryChoice choice;
  if (entry != nullptr) {
    const std::optional<long long> n = cli::ParseInteger(*entry, 0, 254);
    if (!n) {
      return usage("--entry needs an entry number from 0 to 254, not '" + cli::Printable(*entry) +
                   "'");
    }
    choice.index = static_cast<int>(*n);
  } else if (title != nullptr) {
    choice.title = *title;
  }
  if (*output == kStandardStream && !StandardOutputTakesBinary(error)) return Fail(kRender, error);

  std::optional<media::Picture> picture;
  if (image != nullptr) {
    picture = media::BuiltInPicture(*image, error);
  } else if (entry != nullptr || title != nullptr) {
    picture = media::EntryPicture(words[0], choice, error);
  } else {
    media::ArtChoice art;
    if (const std::string* type = a->Value("type")) art.type = *type;
    art.ignoreSauce = a->Has("ignore-sauce");
    if (const std::string* columns = a->Value("columns")) {
      const std::optional<long long> n = cli::ParseInteger(*columns, 1, 1000);
      if (!n) {
        return usage("--columns needs a width from 1 to 1000, not '" + cli::Printable(*columns) +
                     "'");
      }
      art.columns = static_cast<int>(*n);
    }
    picture = media::ArtPicture(words[0], art, error);
    if (!picture && error.find("no type the kit reads") != std::string::npos) {
      error += "; for an entry of an ARTICLES.DAT add --entry N or --title T";
    }
  }
  if (!picture) return Fail(kRender, error);
  for (const std::string& warning : picture->warnings) Warn(kRender, cli::Printable(warning));
  if (picture->legacyAspect && !a->Has("aspect")) {
    Warn(kRender, cli::Printable(words[0]) +
                      ": the SAUCE record asks for the 4:3 shape of a DOS monitor; --aspect "
                      "draws it so");
  }

  render::RenderOptions options;
  options.cursor = false;
  options.nineDots = a->Has("dots") ? nineDots : picture->nineDots;
  options.ice = a->Has("ice") || (picture->ice && !a->Has("blink"));
  options.dosAspect = a->Has("aspect");
  const std::optional<render::Font> font = LoadFontFor(*a, error);
  if (!font) return Fail(kRender, error);

  render::ScreenPicture drawn{picture->rows.data(), picture->RowCount(), options, &*font};
  drawn.columns = picture->columns;
  if (!picture->glyphs.empty()) {
    drawn.glyphs = picture->glyphs.data();
    drawn.glyphHeight = picture->glyphHeight;
    drawn.glyphCount = picture->glyphCount;
  }
  if (picture->palette) drawn.colours = &*picture->palette;
  if (!render::CheckScreenPicture(drawn, error)) return Fail(kRender, "cannot draw it: " + error);
  const std::vector<uint8_t> png = render::EncodeScreenPng(drawn, error);
  if (png.empty()) return Fail(kRender, "cannot encode the PNG: " + error);
  if (!WriteOutput(*output, png, true, error)) return Fail(kRender, error);
  return cli::kExitOk;
}

// Checks the arguments, loads the script and the font, opens a recorder, then runs the whole
// magazine while a callback turns each presented frame into colour numbers for the recorder. After
// the run it adds the last screen, finishes the file and, for standard output, copies it out. The
// order matters: the callback must be in place before Run, and the file is complete only after
// Finish.
int RecordMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kRecord, args, exitCode);
  if (!a) return exitCode;
  const auto usage = [](const std::string& message) {
    return cli::UsageError(kRecord.name, message);
  };
  if (a->operands.empty()) return usage("name the key script to record");
  const std::string* output = a->Value("output");
  if (output == nullptr) return usage("name the animation to write with -o FILE.gif or FILE.webp");
  std::string error;
  bool nineDots = true;
  if (!ParseDots(*a, nineDots, error)) return usage(error);
  const std::optional<Format> format = ChooseFormat(*a, *output, error);
  if (!format) return usage(error);
  const bool webp = *format == Format::kWebp;
  // The option is refused rather than ignored, so that nobody expects whole frames in a file that
  // will not have them.
  if (webp && a->Has("full-frames")) {
    return usage("--full-frames is for a GIF: a WebP's encoder finds each frame's rectangle");
  }
  // The default depends on the format, so the format must be chosen first; a given --fps then
  // replaces it for either one.
  int fps = webp ? media::kMaxFps : media::kDefaultFps;
  if (const std::string* value = a->Value("fps")) {
    const std::optional<long long> n = cli::ParseInteger(*value, 1, media::kMaxFps);
    if (!n) return usage("--fps needs a number of frames a second from 1 to 70");
    fps = static_cast<int>(*n);
  }
  pc::MachineSettings settings;
  // A negative code means carry on. Zero is already an exit status, so the test must be for 0 and
  // above.
  if (const int code = TakeRunOptions(kRecord, *a, settings); code >= 0) return code;
  const bool toStandardOutput = *output == kStandardStream;
  if (toStandardOutput && !StandardOutputTakesBinary(error)) return Fail(kRecord, error);

  // The script and the font are loaded before a recorder is opened, so a mistake in either leaves
  // no half-made animation behind.
  auto actions = LoadScript(a->operands[0], error);
  if (!actions) return Fail(kRecord, error);
  const std::optional<render::Font> font = LoadFontFor(*a, error);
  if (!font) return Fail(kRecord, error);

  // The recorder writes a file beside its name; for standard output that is a file in a
  // folder of our own, copied out and removed when the recording is done.
  fs::path scratch;
  fs::path target = *output;
  if (toStandardOutput) {
    scratch = TemporaryFolder(error);
    if (scratch.empty()) return Fail(kRecord, error);
    target = scratch / (webp ? "record.webp" : "record.gif");
  }
  // From here until the copying is done, each early return has to call this, or the temporary
  // folder stays behind. For a named file scratch is empty and nothing is removed. The error code
  // keeps a failed removal from throwing and hiding the real result.
  const auto cleanUp = [&] {
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
  };

  render::RenderOptions options;
  options.nineDots = nineDots;
  const int width = render::FrameWidth(options);
  const int height = render::FrameHeight(options);
  // One byte a pixel: the buffer holds colour numbers, and the colours they stand for go to the
  // recorder with each frame. Every frame is drawn into this same buffer, so its contents last
  // only until the next one. The cast makes the product a size_t before it can overflow an int.
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height);
  std::unique_ptr<media::Recorder> recorder;
  bool opened = false;
  if (webp) {
    media::WebpOptions webpOptions;
    webpOptions.width = width;
    webpOptions.height = height;
    webpOptions.ticksPerSecond = pc::kTicksPerSecond;
    // The shortest delay is asked for in milliseconds here, the unit of a WebP's timing, while the
    // GIF branch uses the function's default unit.
    webpOptions.minDelay = media::MinDelayForFps(fps, media::kMillisPerSecond);
    // Open takes options of the recorder's own type, so it is called on the concrete class;
    // afterwards the common Recorder interface is enough.
    auto w = std::make_unique<media::WebpRecorder>();
    opened = w->Open(target, webpOptions, error);
    recorder = std::move(w);
  } else {
    media::GifOptions gifOptions;
    gifOptions.width = width;
    gifOptions.height = height;
    gifOptions.fullFrames = a->Has("full-frames");
    gifOptions.ticksPerSecond = pc::kTicksPerSecond;
    gifOptions.minDelay = media::MinDelayForFps(fps);
    auto g = std::make_unique<media::GifRecorder>();
    opened = g->Open(target, gifOptions, error);
    recorder = std::move(g);
  }
  if (!opened) {
    cleanUp();
    return Fail(kRecord, error);
  }

  // The script's actions are moved into the host, so they must not be used after this.
  headless::ScriptedHost host(std::move(*actions));
  pc::Machine machine(host, settings);
  std::string frameError;
  // The callback borrows the buffer, the font, the options and the recorder by reference. It runs
  // inside Run, while all of them are still alive.
  host.onFrame = [&](const pc::FrameView& view) {
    // The callback has no result with which to stop the program, so after the first failure it
    // skips the remaining frames. The error kept is therefore the first one, and it is reported
    // once Run returns.
    if (!frameError.empty()) return;
    render::RenderFrameNumbers(view, options, *font, frame.data(), width);
    recorder->AddFrame(frame.data(), render::FrameColours(view), pc::FrameStart(view.frame),
                       frameError);
  };
  const pc::ProgramResult& result = machine.Run(shell::ProgramEntry);
  if (!frameError.empty()) {
    // Abandon comes before the clean-up, while the folder that holds the recorder's file still
    // exists.
    recorder->Abandon();
    cleanUp();
    return Fail(kRecord, frameError);
  }

  // The display goes on showing what the program left in video memory; that screen is seen
  // from the next retrace on and closes the recording.
  pc::FrameView last = machine.View();
  // If the run ends during frame 120, the closing screen is stamped 121, so it starts later than
  // any frame presented up to then.
  last.frame = pc::FrameAt(host.Now()) + 1;
  render::RenderFrameNumbers(last, options, *font, frame.data(), width);
  const pc::Ticks lastStart = pc::FrameStart(last.frame);
  // Finish is given the time at which the last frame ends, not a length: its start plus the two
  // seconds of hold. It is skipped when that frame could not be added.
  if (!recorder->AddFrame(frame.data(), render::FrameColours(last), lastStart, error) ||
      !recorder->Finish(lastStart + kFinalHold, error)) {
    cleanUp();
    return Fail(kRecord, error);
  }
  if (toStandardOutput) {
    const bool copied = CopyToStandardOutput(target, error);
    // The folder is removed before the copy's result is looked at, so it goes in both cases. The
    // clean-up has its own error code and leaves the message in error untouched.
    cleanUp();
    if (!copied) return Fail(kRecord, error);
  }
  // The summary goes to standard error because standard output may be carrying the animation.
  std::cerr << kRecord.name << ": wrote "
            << (toStandardOutput ? std::string("standard output") : cli::Printable(*output)) << ": "
            << recorder->FramesWritten() << " frames, " << recorder->SecondsWritten() << " s, ";
  // A script that runs out first is an accepted way to cut a clip, so it counts as success.
  if (!result.ended) {
    std::cerr << "a clip: the script ended while the program was still running\n";
    return cli::kExitOk;
  }
  // The program's exit status is only reported; the command itself succeeds once the recording is
  // written.
  std::cerr << "the program ended with exit status " << result.exitCode << "\n";
  // Text after the animation's bytes would become part of the file at the other end of a pipe, so
  // the closing lines are left out there.
  if (!toStandardOutput) std::cout << ClosingLines(machine);
  return cli::kExitOk;
}

}  // namespace tools
