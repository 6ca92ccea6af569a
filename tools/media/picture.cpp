// Reading the sources of `movrakit render` into screen rows.
#include "tools/media/picture.h"

#include <algorithm>

#include "articles/articles.h"
#include "console/pc/cp437.h"
#include "files/files.h"
#include "shell/images/images.h"
#include "tools/import/import.h"
#include "tools/import/sauce.h"

namespace media {

namespace {

// The reader's search takes a-z as upper case and leaves every other byte as it is.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// UTF-8 text as code page 437 bytes; false when it is not UTF-8 or has a character the code
// page lacks.
bool Utf8ToCp437(std::string_view text, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    // The lead byte tells how many bytes follow and gives the top bits of the character; each
    // following byte adds six more. C3 A9 starts as 3 and becomes 3 << 6 | 0x29, which is E9.
    const auto lead = static_cast<uint8_t>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text stops here, before the loop below reads past it:
    // with C3 as the last of four bytes, 3 + 1 >= 4.
    if (i + static_cast<size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    // Plain ASCII stays as it is: the title of an entry is typed, not drawn.
    const int byte = cp < 0x80 ? static_cast<int>(cp) : pc::UnicodeToCp437(cp);
    // `out` then still holds the characters converted so far, so a caller must not use it after
    // false.
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

// FILE:LINE:COLUMN: TEXT, or FILE: row R, column C: TEXT for a cell.
std::string Placed(const std::filesystem::path& path, const importer::ImportMessage& m) {
  std::string place = path.string();
  if (m.cell)
    return place + ": row " + std::to_string(m.line) + ", column " + std::to_string(m.column) +
           ": " + m.text;
  if (m.line > 0) place += ":" + std::to_string(m.line);
  if (m.line > 0 && m.column > 0) place += ":" + std::to_string(m.column);
  return place + ": " + m.text;
}

// Checks no bounds itself: the caller must know that the record lies whole inside `file`.
articles::Record RecordAt(std::span<const uint8_t> file, int index) {
  return articles::Record(file.data() + static_cast<size_t>(index) * articles::kEntrySize,
                          articles::kEntrySize);
}

}  // namespace

std::optional<Picture> BuiltInPicture(std::string_view name, std::string& error) {
  const images::BuiltInImage* image = images::FindImage(name);
  if (image == nullptr) {
    error = "there is no built-in image called '" + std::string(name) + "'; the images are";
    for (const images::BuiltInImage& known : images::AllImages)
      error += " " + std::string(known.name);
    return std::nullopt;
  }
  Picture picture;
  // The bytes are copied, so the picture owns its rows; `ice` and `nineDots` keep their defaults.
  picture.rows.assign(image->bytes,
                      image->bytes + static_cast<size_t>(image->rows) * pc::kTextRowBytes);
  return picture;
}

std::optional<Picture> ArtPicture(const std::filesystem::path& path, const ArtChoice& choice,
                                  std::string& error) {
  std::optional<importer::SourceType> type;
  if (choice.type) {
    type = importer::TypeFromName(*choice.type);
    if (!type) {
      error = "there is no type '" + *choice.type + "': the types are " + importer::TypeNames();
      return std::nullopt;
    }
  }
  const auto bytes = files::ReadFile(path, error);
  if (!bytes) return std::nullopt;
  if (!type) type = importer::DetectType(*bytes, path);
  if (!type) {
    error = path.string() + " is of no type the kit reads (" + importer::TypeNames() +
            "); name one with --type";
    return std::nullopt;
  }
  importer::ImportOptions options;
  options.columns = choice.columns;
  options.ignoreSauce = choice.ignoreSauce;
  options.text.layout = importer::TextLayout::kLines;
  const importer::Art art = importer::ImportAs(*type, *bytes, options);
  if (!art.Ok()) {
    error.clear();
    for (const importer::ImportMessage& e : art.errors) {
      if (!error.empty()) error += "\n";
      error += Placed(path, e);
    }
    if (art.moreErrors > 0) error += "\nand " + std::to_string(art.moreErrors) + " more errors";
    return std::nullopt;
  }
  if (art.RowCount() == 0) {
    error = path.string() + " holds no screen row to draw";
    return std::nullopt;
  }
  Picture picture;
  picture.rows = art.rows;
  picture.columns = art.columns;
  picture.ice = art.ice;
  // A file's own font is 8 dots wide, drawn so unless the SAUCE record asks for 9; the VGA's
  // is shown 9 dots wide unless it asks for 8.
  picture.nineDots = art.font ? art.letterSpacing == importer::LetterSpacing::kNineDots
                              : art.letterSpacing != importer::LetterSpacing::kEightDots;
  picture.palette = art.palette;
  picture.legacyAspect = art.aspect == importer::AspectRatio::kLegacy;
  if (art.font) {
    picture.glyphs = art.font->glyphs;
    picture.glyphHeight = art.font->height;
    picture.glyphCount = art.font->count;
  }
  for (const importer::ImportMessage& w : art.warnings) picture.warnings.push_back(Placed(path, w));
  if (!art.font && !importer::KitDrawsFont(art.fontName)) {
    picture.warnings.push_back(path.string() + ": the SAUCE record asks for the font \"" +
                               art.fontName +
                               "\", which the kit cannot draw; it is drawn in the VGA's 8x16 font");
  }
  return picture;
}

int CountEntries(std::span<const uint8_t> file) {
  int count = 0;
  // The size test has to come before the tag test, which reads the record. A file of 200 bytes can
  // give two entries at most: 168 bytes fit, 252 do not.
  while (count < articles::kMaxEntries &&
         (static_cast<size_t>(count) + 1) * articles::kEntrySize <= file.size() &&
         articles::HasEntryTag(RecordAt(file, count))) {
    ++count;
  }
  return count;
}

int ChooseEntry(std::span<const uint8_t> file, const EntryChoice& choice, std::string& error) {
  const int count = CountEntries(file);
  // An index wins when both an index and a title are given.
  if (choice.index) {
    if (*choice.index < 0 || *choice.index >= count) {
      error = "there is no entry " + std::to_string(*choice.index) + ": the file has " +
              std::to_string(count) + (count == 1 ? " entry" : " entries") +
              (count > 0 ? ", from 0 to " + std::to_string(count - 1) : "");
      return -1;
    }
    return *choice.index;
  }
  if (!choice.title) {
    error = "name an entry with --entry N or --title T";
    return -1;
  }
  std::string wanted;
  if (!Utf8ToCp437(*choice.title, wanted)) {
    error = "the title \"" + *choice.title + "\" has a character code page 437 lacks";
    return -1;
  }
  // Both titles are folded as code page bytes, so an accented letter matches only in the case it
  // was typed in.
  wanted = UpperAscii(wanted);
  for (int i = 0; i < count; ++i) {
    const articles::ArticleEntry entry = articles::DecodeEntry(RecordAt(file, i));
    // Of several entries with the same title, the first in file order is taken.
    if (UpperAscii(entry.Title.View()) == wanted) return i;
  }
  error = "no entry is titled \"" + *choice.title + "\"";
  return -1;
}

std::optional<std::span<const uint8_t>> ShownBody(std::span<const uint8_t> file, int index,
                                                  std::string& error) {
  if (index < 0 || index >= CountEntries(file)) {
    error = "there is no entry " + std::to_string(index);
    return std::nullopt;
  }
  const articles::ArticleEntry entry = articles::DecodeEntry(RecordAt(file, index));
  const std::string label = "entry " + std::to_string(index) + " (\"" + entry.Title.Str() + "\")";
  const uint32_t loaded = articles::LoadedBodySize(entry.BodySize);
  // The sum is made in 64 bits because an offset near the top of 32 bits plus the size could wrap
  // round and pass the test.
  if (static_cast<uint64_t>(entry.BodyOffset) + loaded > file.size()) {
    error = label + ": its body of " + std::to_string(loaded) + " bytes at offset " +
            std::to_string(entry.BodyOffset) + " runs past the end of the file (" +
            std::to_string(file.size()) + " bytes)";
    return std::nullopt;
  }
  const uint32_t lines = articles::LineCount(entry.BodySize);
  if (lines == 0) {
    error = label + ": its body has no whole row of 160 bytes to draw";
    return std::nullopt;
  }
  // The span points into `file` and owns nothing, so the file's bytes must outlive it.
  return file.subspan(entry.BodyOffset, static_cast<size_t>(lines) * articles::kLineBytes);
}

std::optional<Picture> EntryPicture(const std::filesystem::path& path, const EntryChoice& choice,
                                    std::string& error) {
  const auto bytes = files::ReadFile(path, error);
  if (!bytes) return std::nullopt;
  // Asked first so that a file of another kind gets this message, not one about a missing entry.
  if (CountEntries(*bytes) == 0) {
    error = path.string() + " is not an ARTICLES.DAT: it does not start with a directory entry";
    return std::nullopt;
  }
  const int index = ChooseEntry(*bytes, choice, error);
  if (index < 0) {
    error = path.string() + ": " + error;
    return std::nullopt;
  }
  const auto body = ShownBody(*bytes, index, error);
  if (!body) {
    error = path.string() + ": " + error;
    return std::nullopt;
  }
  Picture picture;
  // Copied while `bytes` is still alive, since the body is only a view into it.
  picture.rows.assign(body->begin(), body->end());
  return picture;
}

}  // namespace media
