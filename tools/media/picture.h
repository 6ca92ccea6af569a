// What `movrakit render` draws: the screen rows of a built-in image, of an imported .ans or .bin
// file, or of one entry's body in an ARTICLES.DAT, with the way the source asks to be shown.
// Every source is read into memory whole and checked here, so a bad one is a message, never a
// read past the end of anything.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc/hardware.h"

namespace media {

struct Picture {
  std::vector<uint8_t> rows;  // `columns` cells a row (character, attribute)
  int columns = pc::kTextColumns;
  bool ice = false;                                 // attribute bit 7 is a bright background
  bool nineDots = true;                             // the cell width the source was drawn for
  std::optional<std::array<uint32_t, 16>> palette;  // the file's own colours, 0xRRGGBB
  std::vector<uint8_t> glyphs;                      // the file's own font, when it has one
  int glyphHeight = 16;
  int glyphCount = 256;
  bool legacyAspect = false;          // the SAUCE record asks for the 4:3 of a DOS monitor
  std::vector<std::string> warnings;  // what the source said, each with its place

  int RowCount() const { return static_cast<int>(rows.size() / (2 * columns)); }
};

// A built-in image by name, letter case ignored; an unknown name is an error that lists the
// known ones.
std::optional<Picture> BuiltInPicture(std::string_view name, std::string& error);

// How to read an art file: its type when not found from it, the width of a file that does not
// give one, and whether to ignore its SAUCE record.
struct ArtChoice {
  std::optional<std::string> type;  // a name of importer::TypeNames()
  int columns = 0;
  bool ignoreSauce = false;
};

// An art file of any type the kit reads, as its maker drew it: its width, its iCE flag, letter
// spacing (8 dots only when it asks for them), font and palette come along. The importer's
// warnings are kept in the picture, with one more for a SAUCE font the kit cannot draw.
std::optional<Picture> ArtPicture(const std::filesystem::path& path, const ArtChoice& choice,
                                  std::string& error);

// Which entry of a data file: by index (from 0, in file order, as `movrakit list` shows them)
// or by title (UTF-8, letters a-z matched in either case, as the reader's search does).
struct EntryChoice {
  std::optional<int> index;
  std::optional<std::string> title;
};

// The entries of the directory: the run of tagged 84-byte records from the file's start, at
// most 255, as the reader counts them.
int CountEntries(std::span<const uint8_t> file);
// The index of the entry that `choice` names, or -1 with the reason in `error`.
int ChooseEntry(std::span<const uint8_t> file, const EntryChoice& choice, std::string& error);
// The part of entry `index`'s body that the reader shows: the bytes it loads (the lower 16
// bits of the size), whole rows only. A body that runs past the end of the file, or has no
// whole row, is an error.
std::optional<std::span<const uint8_t>> ShownBody(std::span<const uint8_t> file, int index,
                                                  std::string& error);
// Reads a data file and takes the chosen entry's body, shown with blinking on as the reader
// shows it.
std::optional<Picture> EntryPicture(const std::filesystem::path& path, const EntryChoice& choice,
                                    std::string& error);

}  // namespace media
