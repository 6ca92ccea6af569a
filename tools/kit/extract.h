// Bodies back out of ARTICLES.DAT: raw rows, ANSI art with a SAUCE record, UTF-8 text, or a
// PNG picture through the shared pixel renderer; and every body at once with a manifest that
// packs back to the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/directory.h"

namespace kit {

enum class BodyFormat : uint8_t { kBin, kAns, kTxt, kPng };

// "bin", "ans", "txt", "png"; nothing for any other name.
std::optional<BodyFormat> FormatFromName(std::string_view name);

// The whole 160-byte rows of a body; a trailing part row is never shown, so it is left out of
// every format but bin.
std::span<const uint8_t> WholeRows(std::span<const uint8_t> body);

// The body as a .bin file that imports back to the same bytes: the bytes as they are, unless
// their last 128 would read as a SAUCE record, when a real record (after the end-of-file mark)
// follows for the importer to take off instead.
std::vector<uint8_t> BodyAsBin(std::span<const uint8_t> body);

// One line per row, colours dropped, trailing blanks trimmed, in UTF-8.
std::string BodyAsText(std::span<const uint8_t> body);

// The body in `format` for entry `e`, or false with the reason in `error`.
bool ConvertBody(std::span<const uint8_t> body, const ScannedEntry& e, BodyFormat format,
                 std::vector<uint8_t>& out, std::string& error);

// The entry with index `index`, or the first whose title matches `title` as the reader's search
// does (UTF-8, case of a-z ignored); nothing when there is none.
const ScannedEntry* FindEntryByIndex(const DirectoryScan& scan, int index);
const ScannedEntry* FindEntryByTitle(const DirectoryScan& scan, std::string_view title);

// Writes every body of the ARTICLES.DAT at `file` into `dir` as NNN-title.bin and the
// manifest dir/issue.toml. Returns false with the reason in `error` when the file cannot be
// read, a body cannot be taken out or a file cannot be written; no body is written unless
// every body lies inside the file. `identical` says whether packing the manifest gives back
// exactly `file`. The file is read a body at a time and the repacked file is compared as it
// is laid out, so neither is ever held whole: what the bodies take once is the most held.
bool ExtractAll(const std::filesystem::path& file, const std::filesystem::path& dir,
                bool& identical, std::string& error);

// The name extract --all gives the body of entry `e`: its index and its title made safe.
std::string BodyFileName(const ScannedEntry& e);

}  // namespace kit
