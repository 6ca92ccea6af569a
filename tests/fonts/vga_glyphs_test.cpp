// The VGA's own glyphs, held against a DOS PC emulator's text screen: Debian's dosbox runs on a
// virtual display of the test's own a small program, assembled here byte by byte, that clears
// the screen and writes all 256 characters into the text buffer at B800:0000; its window is
// grabbed and compared pixel for pixel with what `movrakit render` draws of the same cells, in
// 8-dot cells (a SVGA card, 640x400) and in 9-dot cells, where line-drawing characters carry
// their eighth column into the ninth (a plain VGA, 720x400).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/font.h"
#include "tests/media/cli.h"
#include "tests/support/issue_builder.h"
#include "tests/window/xdisplay.h"

namespace {

using namespace window_test;

constexpr int kColumns = 80, kRows = 25, kLines = 16;
constexpr uint8_t kAttribute = 0x1F;  // bright white on blue: both colours differ from black

// The program, a .COM file: no cursor, every cell a space, then characters 0-255 in order from
// the top left corner, and it waits for a key so that the screen stays as it wrote it.
std::vector<uint8_t> GlyphProgram(uint8_t attribute) {
  // clang-format off
  return {
      0xB4, 0x01,             // mov ah, 01h       set the cursor's shape:
      0xB9, 0x00, 0x20,       // mov cx, 2000h     bit 5 of the start line hides it
      0xCD, 0x10,             // int 10h
      0xB8, 0x00, 0xB8,       // mov ax, 0B800h    the colour text buffer
      0x8E, 0xC0,             // mov es, ax
      0x31, 0xFF,             // xor di, di
      0xB8, 0x20, attribute,  // mov ax, space in the attribute
      0xB9, 0xD0, 0x07,       // mov cx, 2000      every cell of the screen
      0xFC,                   // cld
      0xF3, 0xAB,             // rep stosw
      0x31, 0xFF,             // xor di, di
      0xB4, attribute,        // mov ah, attribute
      0x30, 0xC0,             // xor al, al
      0xAB,                   // next: stosw       the character and its attribute
      0xFE, 0xC0,             // inc al
      0x75, 0xFB,             // jnz next          until al wraps round after 0FFh
      0x30, 0xE4,             // xor ah, ah
      0xCD, 0x16,             // int 16h           wait for a key
      0xCD, 0x20,             // int 20h           back to DOS
  };
  // clang-format on
}

// The same screen as a raw screen file for movrakit render.
std::vector<uint8_t> GlyphScreen(uint8_t attribute) {
  std::vector<uint8_t> cells;
  for (int cell = 0; cell < kColumns * kRows; ++cell) {
    cells.push_back(cell < 256 ? static_cast<uint8_t>(cell) : ' ');
    cells.push_back(attribute);
  }
  return cells;
}

// A configuration of dosbox's own, read instead of the user's: a window exactly the size of the
// text screen (no scaler, no aspect correction, drawn through a plain surface), every frame
// shown, no sound or MIDI device, and the program started from C:.
std::string DosboxConfig(const std::string& machine, const fs::path& drive) {
  return "[sdl]\nfullscreen=false\noutput=surface\nwindowresolution=original\nautolock=false\n"
         "waitonerror=false\n"
         "[dosbox]\nmachine=" +
         machine +
         "\n"
         "[render]\nframeskip=0\naspect=false\nscaler=none\n"
         "[mixer]\nnosound=true\n"
         "[midi]\nmpu401=none\nmididevice=none\n"
         "[sblaster]\nsbtype=none\n"
         "[gus]\ngus=false\n"
         "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[joystick]\njoysticktype=none\n"
         "[autoexec]\nmount c \"" +
         drive.string() + "\"\nc:\nGLYPHS.COM\n";
}

// dosbox on the display, ended by its process id when the test is done.
class Dosbox {
 public:
  Dosbox(const fs::path& dir, const std::string& display) {
    pid_ = fork();
    if (pid_ != 0) return;
    // Its home is the test's folder, so nothing of the user's is read or written.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const int out = open((dir / "dosbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out, 1);
    dup2(out, 2);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    const std::string config = (dir / "dosbox.conf").string();
    execlp("dosbox", "dosbox", "-conf", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ~Dosbox() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Dosbox(const Dosbox&) = delete;
  Dosbox& operator=(const Dosbox&) = delete;
  bool Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

 private:
  pid_t pid_ = -1;
};

// The picture's shape: each pixel lit (white) where it is not the colour of the bottom right
// corner, which both screens leave blank, and unlit (black) where it is. The emulator's window
// may hold fewer bits of colour than the DAC gives (a 16-bit surface), so it is the glyphs'
// dots that are compared, not their colours.
Picture Shape(const Picture& p) {
  Picture shape = p;
  if (p.rgb.empty()) return shape;
  const uint32_t background = p.At(p.width - 1, p.height - 1);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t lit = p.At(x, y) == background ? 0x00 : 0xFF;
      std::fill_n(&shape.rgb[(static_cast<size_t>(y) * p.width + x) * 3], 3, lit);
    }
  }
  return shape;
}

// One scan line of a cell of a shape as dots.
std::string Dots(const Picture& shape, int x, int y, int width) {
  std::string dots;
  for (int d = 0; d < width; ++d) dots += shape.At(x + d, y) != 0 ? '#' : '.';
  return dots;
}

// The characters whose cells differ, each with the lines that differ, dosbox's first.
std::string GlyphsApart(const Picture& peer, const Picture& ours, int dots) {
  std::ostringstream out;
  if (peer.width != ours.width || peer.height != ours.height) return "";
  for (int ch = 0; ch < 256; ++ch) {
    const int x = ch % kColumns * dots, y = ch / kColumns * kLines;
    std::string lines;
    for (int l = 0; l < kLines; ++l) {
      const std::string theirs = Dots(peer, x, y + l, dots), mine = Dots(ours, x, y + l, dots);
      if (theirs != mine) {
        lines += "  line " + std::to_string(l) + ": dosbox " + theirs + " movra " + mine + "\n";
      }
    }
    if (!lines.empty()) {
      char name[8];
      std::snprintf(name, sizeof name, "0x%02X", ch);
      out << name << "\n" << lines;
    }
  }
  return out.str();
}

struct Card {
  const char* machine;  // dosbox's name for the display adapter
  int dots;             // the width of its text cells
};

TEST(VgaGlyphs, EveryGlyphIsTheDosEmulatorsPixelForPixel) {
  if (!Have("dosbox")) GTEST_SKIP() << "no dosbox (Debian package dosbox) to compare with";
  if (!Have("Xvfb")) GTEST_SKIP() << "no Xvfb (Debian package xvfb) for dosbox's window";
  if (!fs::exists(render::kDefaultFontPath)) {
    GTEST_SKIP() << render::kDefaultFontPath << " is missing (Debian package console-data)";
  }
  for (const Card card : {Card{"svga_s3", 8}, Card{"vgaonly", 9}}) {
    SCOPED_TRACE(std::string(card.machine) + ", " + std::to_string(card.dots) + "-dot cells");
    const int width = kColumns * card.dots, height = kRows * kLines;
    const testing_support::TempDir dir;
    fs::create_directories(dir.path() / "c");
    media_test::WriteBytes(dir.path() / "c" / "GLYPHS.COM", GlyphProgram(kAttribute));
    media_test::WriteBytes(dir.path() / "glyphs.bin", GlyphScreen(kAttribute));
    std::ofstream(dir.path() / "dosbox.conf") << DosboxConfig(card.machine, dir.path() / "c");

    const media_test::Outcome drawn = media_test::Kit(
        dir.path(),
        {"render", "--dots=" + std::to_string(card.dots), "glyphs.bin", "-o", "movra.png"});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const Picture ours = Shape(ReadPicture(dir.path() / "movra.png"));
    ASSERT_EQ(ours.width, width);
    ASSERT_EQ(ours.height, height);

    // The screen is the window's size; with no window manager the window stands at its corner.
    XDisplay x(width, height);
    if (!x.Up()) GTEST_SKIP() << "Xvfb did not start";
    Dosbox dosbox(dir.path(), x.Name());
    Picture peer;
    const auto until = std::chrono::steady_clock::now() + 30s;
    do {
      std::this_thread::sleep_for(50ms);
      peer = Shape(x.GrabScreen());
    } while (!(peer == ours) && dosbox.Running() && std::chrono::steady_clock::now() < until);
    if (peer == ours) continue;
    ADD_FAILURE() << (dosbox.Running()
                          ? ""
                          : "dosbox ended early: " + media_test::Slurp(dir.path() / "dosbox.log"))
                  << GlyphsApart(peer, ours, card.dots)
                  << KeepForFailure(peer, ours, std::string("dosbox-") + card.machine);
  }
}

// The web page draws with a font compiled in at build time; the program that writes it reads
// the font as the other programs do, so the page's glyphs are theirs, the VGA's forms included.
TEST(VgaGlyphs, ThePageIsBuiltWithTheGlyphsTheProgramsDraw) {
  if (!fs::exists(render::kDefaultFontPath)) {
    GTEST_SKIP() << render::kDefaultFontPath << " is missing (Debian package console-data)";
  }
  std::string error;
  const std::optional<render::Font> font = render::LoadFont(render::kDefaultFontPath, error);
  ASSERT_TRUE(font) << error;
  const testing_support::TempDir dir;
  const fs::path source = dir.path() / "builtin_font.cpp";
  const std::string command = std::string(MOVRA_BINARY_DIR "/hosts/web/movra_fontgen ") +
                              media_test::Quote(source.string());
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = media_test::Slurp(source);
  const size_t start = text.find("kBuiltInFont");
  ASSERT_NE(start, std::string::npos) << text;
  std::vector<uint8_t> built;
  for (size_t at = text.find("0x", start); at != std::string::npos; at = text.find("0x", at + 2)) {
    built.push_back(static_cast<uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
  }
  ASSERT_EQ(built.size(), font->glyphs.size());
  for (int ch = 0; ch < render::kGlyphCount; ++ch) {
    EXPECT_TRUE(std::equal(font->Glyph(static_cast<uint8_t>(ch)),
                           font->Glyph(static_cast<uint8_t>(ch)) + render::kGlyphLines,
                           built.begin() + ch * render::kGlyphLines))
        << "char " << ch;
  }
}

}  // namespace
