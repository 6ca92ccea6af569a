// Console font loading: both PSF versions, Unicode tables that put glyphs into code page 437
// order, gzip'd and plain files, and the errors for files that are missing or not fonts.
#include "render/font.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/pc/cp437.h"

namespace {

namespace fs = std::filesystem;

// Since 3 is odd, glyphs 0 to 255 start with 256 different bytes, so a glyph put in the wrong
// place is noticed. The cast wraps at 256, which makes glyph numbers count modulo 256: glyph 300
// starts with 900 mod 256 = 132, just as glyph 44 does.
uint8_t GlyphByte(int glyph, int line) {
  return static_cast<uint8_t>(glyph * 3 + line);
}

// Glyph g starts 16 * g bytes into the data, one byte a line. A count of 0 appends nothing, which
// leaves a file that is all header.
void AppendGlyphs(std::vector<uint8_t>& out, int count) {
  for (int g = 0; g < count; ++g) {
    for (int l = 0; l < 16; ++l) out.push_back(GlyphByte(g, l));
  }
}

// Shifting puts the low byte first whatever the host's byte order: 256 becomes 00 01 00 00.
void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Handles code points up to U+FFFF, the three-byte form being the longest one here. U+0301 becomes
// CC 81 and U+2588 becomes E2 96 88.
void AppendUtf8(std::vector<uint8_t>& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<uint8_t>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<uint8_t>(0xC0 | cp >> 6));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<uint8_t>(0xE0 | cp >> 12));
    out.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
}

// The arguments go into the header as they are. The data has 16 lines a glyph whatever `height`
// says, and `glyphs` need not agree with `mode`, so a case can announce 512 glyphs and carry 256.
std::vector<uint8_t> Psf1(uint8_t mode, uint8_t height, int glyphs) {
  std::vector<uint8_t> out = {0x36, 0x04, mode, height};
  AppendGlyphs(out, glyphs);
  return out;
}

// The defaults describe a sound 8x16 font of 256 glyphs without a table, so a case names just the
// fields it changes. Designated initialisers must follow the order of declaration.
struct Psf2Header {
  uint32_t headerSize = 32, flags = 0, length = 256, charSize = 16, height = 16, width = 8;
};

std::vector<uint8_t> Psf2(const Psf2Header& h, int glyphs) {
  std::vector<uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  // The leading 0 is the version field. Seven fields of four bytes after the four magic bytes make
  // the 32 of the default headerSize.
  for (uint32_t v : {0u, h.headerSize, h.flags, h.length, h.charSize, h.height, h.width}) {
    AppendLe32(out, v);
  }
  // Zeros fill a longer header, so that the glyphs start where headerSize says. A size of 4096 or
  // more stays a mere claim: the case with 100000 gets its glyphs at byte 32 and no padding.
  if (h.headerSize > 32 && h.headerSize < 4096) out.resize(h.headerSize, 0);
  AppendGlyphs(out, glyphs);
  return out;
}

std::optional<render::Font> Parse(const std::vector<uint8_t>& bytes, std::string& error) {
  return render::ParseFont(bytes, error);
}

// `ch` is the place in the loaded font and `glyph` the place in the file. All 16 lines must match,
// so a glyph shifted by a line fails too.
bool GlyphIs(const render::Font& font, uint8_t ch, int glyph) {
  for (int l = 0; l < 16; ++l) {
    if (font.Glyph(ch)[l] != GlyphByte(glyph, l)) return false;
  }
  return true;
}

// With no table, character ch must show the file's glyph ch. Of 512 glyphs the first 256 are
// taken, and the 40-byte header checks that the glyph data is found through headerSize, not at a
// fixed 32.
TEST(ParseFont, FontsWithoutATableKeepTheirOrder) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"PSF1", Psf1(0, 16, 256)},
      {"PSF1 with 512 glyphs", Psf1(0x01, 16, 512)},
      {"PSF2", Psf2({}, 256)},
      {"PSF2 with a longer header", Psf2({.headerSize = 40}, 256)},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto font = Parse(c.bytes, error);
    ASSERT_TRUE(font) << c.name << ": " << error;
    // An int counter, because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int ch = 0; ch < 256; ++ch) {
      ASSERT_TRUE(GlyphIs(*font, static_cast<uint8_t>(ch), ch)) << c.name << " char " << ch;
    }
  }
}

// PSF1, 512 glyphs: glyphs 0-255 are listed as their own code page 437 characters except 0xDB
// and 0xB0, which have empty entries; glyph 300 is the full block, so is glyph 302 (the first
// wins), and glyph 301 names the light shade only inside a character sequence.
TEST(ParseFont, APsf1TableMovesGlyphsIntoCodePageOrder) {
  // Mode bit 0x02 announces the Unicode table and 0x01 the 512 glyphs.
  std::vector<uint8_t> bytes = Psf1(0x02 | 0x01, 16, 512);
  // The PSF1 table is made of 16-bit units, low byte first: 0x2588 is stored as 88 25.
  auto add16 = [&](uint16_t u) {
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (int g = 0; g < 512; ++g) {
    if (g < 256 && g != 0xDB && g != 0xB0) add16(static_cast<uint16_t>(pc::Cp437ToUnicode(g)));
    // The two glyphs have different patterns, those of 44 and 46 modulo 256, so the test can tell
    // which one was taken.
    if (g == 300 || g == 302) add16(0x2588);
    if (g == 301) {
      // 0xFFFE opens a sequence: the light shade followed by a combining accent, which together
      // stand for one composed character.
      add16(0xFFFE);
      add16(0x2591);
      add16(0x0301);
    }
    // Entries belong to glyphs by position, so an empty one needs its end mark as well. Without it
    // the entries after it would move to the wrong glyphs.
    add16(0xFFFF);
  }
  std::string error;
  const auto font = Parse(bytes, error);
  ASSERT_TRUE(font) << error;
  EXPECT_TRUE(GlyphIs(*font, 0xDB, 300));
  // No entry names this character by itself, so it falls back to the glyph at its own position.
  EXPECT_TRUE(GlyphIs(*font, 0xB0, 0xB0)) << "a sequence names no single character";
  EXPECT_TRUE(GlyphIs(*font, 'A', 'A'));
  EXPECT_TRUE(GlyphIs(*font, 0x00, 0x00));
}

// PSF2 with its glyphs in reverse code page order and a UTF-8 table saying so.
TEST(ParseFont, APsf2TableMovesGlyphsIntoCodePageOrder) {
  // Flag 1 announces the Unicode table that follows the glyphs.
  std::vector<uint8_t> bytes = Psf2({.flags = 1}, 256);
  for (int g = 0; g < 256; ++g) {
    AppendUtf8(bytes, pc::Cp437ToUnicode(static_cast<uint8_t>(255 - g)));
    // Glyph 0 stands for character 0xFF and also lists a sequence beginning with 'A'. Were the
    // sequence's members read as single characters, glyph 0 would claim 'A' before glyph 190, its
    // rightful owner (255 - 65), and the loop below would fail at 65.
    if (g == 0) {
      bytes.push_back(0xFE);
      AppendUtf8(bytes, U'A');
      AppendUtf8(bytes, 0x0301);
    }
    // 0xFF ends an entry and 0xFE opens a sequence. Neither byte occurs in UTF-8, so they cannot
    // be mistaken for part of a character.
    bytes.push_back(0xFF);
  }
  std::string error;
  const auto font = Parse(bytes, error);
  ASSERT_TRUE(font) << error;
  for (int ch = 0; ch < 256; ++ch) {
    ASSERT_TRUE(GlyphIs(*font, static_cast<uint8_t>(ch), 255 - ch)) << "char " << ch;
  }
}

// Entries read before the damage still count, and characters the table did not reach keep the
// glyph at their own position. Here 0xDB moves to glyph 0 while 'A' stays.
TEST(ParseFont, ADamagedTableStillGivesAFont) {
  std::vector<uint8_t> bytes = Psf2({.flags = 1}, 256);
  AppendUtf8(bytes, 0x2588);  // glyph 0 is the full block
  bytes.push_back(0xFF);
  bytes.push_back(0x80);  // a stray continuation byte ends the table
  std::string error;
  const auto font = Parse(bytes, error);
  ASSERT_TRUE(font) << error;
  EXPECT_TRUE(GlyphIs(*font, 0xDB, 0));
  EXPECT_TRUE(GlyphIs(*font, 'A', 'A'));
}

TEST(ParseFont, RefusesWhatIsNotAnEightBySixteenFont) {
  std::vector<uint8_t> cut1 = Psf1(0, 16, 256);
  // The header is whole, but the data stops inside glyph 6.
  cut1.resize(4 + 100);
  std::vector<uint8_t> cut2 = Psf2({}, 256);
  // Exactly one glyph short: 4112 bytes instead of 4128.
  cut2.resize(32 + 255 * 16);
  std::vector<uint8_t> header2 = Psf2({}, 0);
  // Keeps the magic and four of the seven fields, so the fault reported must be the header's
  // length and not the magic.
  header2.resize(20);
  // Each case has one fault and `says` is a part of the message it must give. The 9-dot case sets
  // charSize to 32 because 9 dots take two bytes a line, which keeps its header consistent apart
  // from the width.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"empty", {}, "bad magic"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "bad magic"},
      {"PSF1 header cut", {0x36, 0x04, 0x00}, "truncated PSF1 header"},
      {"PSF1 8 lines", Psf1(0, 8, 256), "8 lines high"},
      {"PSF1 glyphs cut", cut1, "truncated"},
      {"PSF1 512 glyphs, 256 present", Psf1(0x01, 16, 256), "truncated"},
      {"PSF2 header cut", header2, "truncated PSF2 header"},
      {"PSF2 9 dots wide", Psf2({.charSize = 32, .width = 9}, 256), "9x16"},
      {"PSF2 8x14", Psf2({.charSize = 14, .height = 14}, 256), "8x14"},
      {"PSF2 128 glyphs", Psf2({.length = 128}, 128), "only 128 glyphs"},
      {"PSF2 header size", Psf2({.headerSize = 100000}, 256), "header size"},
      {"PSF2 glyphs cut", cut2, "truncated"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.bytes, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

// Files in a folder of this test's own, removed afterwards.
class FontFiles : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run at the same time out of each other's
  // folders.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("movra_render_font_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is closed on return, so the bytes are on disk before the path is handed to the
  // loader.
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own. The checks
    // are EXPECT because ASSERT needs a function returning void.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the most the output can take, so one call with Z_FINISH completes the
    // stream. The unused room is cut off afterwards.
    std::vector<uint8_t> out(deflateBound(&zs, bytes.size()) + 64);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
  }
  fs::path dir;
};

TEST_F(FontFiles, LoadsPlainAndGzippedFiles) {
  const std::vector<uint8_t> psf1 = Psf1(0, 16, 256);
  const std::vector<uint8_t> psf2 = Psf2({}, 256);
  for (const fs::path& path :
       {Write("plain1.psf", psf1), Write("plain2.psf", psf2), Write("zipped1.psf.gz", Gzip(psf1)),
        Write("zipped2.psf.gz", Gzip(psf2))}) {
    std::string error;
    const auto font = render::LoadFont(path, error);
    ASSERT_TRUE(font) << path << ": " << error;
    EXPECT_TRUE(GlyphIs(*font, 'A', 'A')) << path;
    // The last glyph, so data lost at the end of a file shows here.
    EXPECT_TRUE(GlyphIs(*font, 0xFF, 0xFF)) << path;
  }
}

TEST_F(FontFiles, ErrorsNameTheFileAndTheFault) {
  const std::vector<uint8_t> zipped = Gzip(Psf1(0, 16, 256));
  std::vector<uint8_t> garbled = zipped;
  // A gzip header without a file name takes 10 bytes. Starting at 12 leaves it recognisable and
  // puts the damage in the compressed data.
  for (size_t i = 12; i < garbled.size() && i < 40; ++i) garbled[i] ^= 0x5A;
  // Half the stream: the header is intact but the end is never reached.
  const std::vector<uint8_t> truncated(zipped.begin(), zipped.begin() + zipped.size() / 2);
  const std::vector<uint8_t> text = {'#', ' ', 'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  struct Case {
    fs::path path;
    const char* says;
  } cases[] = {
      {dir / "absent.psf.gz", "No such file"},
      {dir, "a folder, not a regular file"},
      {Write("garbled.psf.gz", garbled), "corrupt gzip"},
      {Write("truncated.psf.gz", truncated), "truncated gzip"},
      {Write("text.psf.gz", Gzip(text)), "bad magic"},
      {Write("text.psf", text), "bad magic"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(render::LoadFont(c.path, error)) << c.path;
    // The message has to name the path as well as the fault, for files that cannot be opened and
    // for those with bad contents alike.
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(LoadFont, TheConsoleFontIsInCodePageOrder) {
  if (!fs::exists(render::kDefaultFontPath)) {
    GTEST_SKIP() << render::kDefaultFontPath << " is missing (Debian package console-data)";
  }
  std::string error;
  const auto font = render::LoadFont(render::kDefaultFontPath, error);
  ASSERT_TRUE(font) << error;
  // The full block is solid, the space empty, and the upper half block fills lines 0-6 only.
  for (int l = 0; l < 16; ++l) {
    EXPECT_EQ(font->Glyph(0xDB)[l], 0xFF) << l;
    EXPECT_EQ(font->Glyph(' ')[l], 0x00) << l;
    EXPECT_EQ(font->Glyph(0xDF)[l], l < 7 ? 0xFF : 0x00) << l;
  }
}

// The characters whose form in console-data's font is not the VGA's.
constexpr uint8_t kRedrawn[] = {0x2D, 0x30, 0x40, 0xF4};

// Unpacks the file without the font loader, so that a test can compare the file's own glyph bytes
// with what the loader makes of them.
std::vector<uint8_t> Inflate(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> zipped((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
  // Room for 1 MB unpacked. A larger file would not reach Z_STREAM_END in this single call.
  std::vector<uint8_t> out(1 << 20);
  zs.next_in = const_cast<Bytef*>(zipped.data());
  zs.avail_in = static_cast<uInt>(zipped.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - zs.avail_out);
  inflateEnd(&zs);
  return out;
}

// console-data's glyphs for those characters become the VGA's; a font that draws one of them
// a dot otherwise is of its own design and keeps it, while the others are still redrawn.
TEST(ParseFont, OnlyConsoleDatasOwnFormsAreRedrawnAsTheVgas) {
  if (!fs::exists(render::kDefaultFontPath)) {
    GTEST_SKIP() << render::kDefaultFontPath << " is missing (Debian package console-data)";
  }
  const std::vector<uint8_t> raw = Inflate(render::kDefaultFontPath);
  // A PSF1 file of 256 glyphs, where these characters stand at their own places.
  ASSERT_GE(raw.size(), 4u + 256 * 16);
  ASSERT_EQ(raw[0], 0x36);
  // Bit 0x01 clear means 256 glyphs.
  ASSERT_EQ(raw[2] & 0x01, 0);
  // Skips the four header bytes: glyph 0x30 starts at 4 + 48 * 16 = 772. `auto&` lets it serve
  // both the const original and the copies that are changed.
  auto inFile = [](auto& bytes, uint8_t ch) { return &bytes[4 + ch * 16]; };
  std::string error;
  const auto vga = Parse(raw, error);
  ASSERT_TRUE(vga) << error;
  for (const uint8_t ch : kRedrawn) {
    // The loaded glyph must differ from the file's, which proves that it was redrawn.
    EXPECT_FALSE(std::equal(inFile(raw, ch), inFile(raw, ch) + 16, vga->Glyph(ch))) << int{ch};
    // The first and the last line, so a comparison that skipped either edge of the glyph would be
    // found out.
    for (const int line : {0, 15}) {
      SCOPED_TRACE("char " + std::to_string(ch) + ", a dot of line " + std::to_string(line));
      // A fresh copy each time, so exactly one dot differs from the installed font.
      std::vector<uint8_t> own = raw;
      inFile(own, ch)[line] ^= 0x01;
      const auto font = Parse(own, error);
      ASSERT_TRUE(font) << error;
      EXPECT_TRUE(std::equal(inFile(own, ch), inFile(own, ch) + 16, font->Glyph(ch)));
      for (const uint8_t other : kRedrawn) {
        if (other == ch) continue;
        EXPECT_TRUE(std::equal(vga->Glyph(other), vga->Glyph(other) + 16, font->Glyph(other)))
            << int{other};
      }
    }
  }
}

}  // namespace
