// Choosing and calling an importer.
#include "tools/import/import.h"

#include "tools/import/adf.h"
#include "tools/import/ansi.h"
#include "tools/import/bin.h"
#include "tools/import/idf.h"
#include "tools/import/pcboard.h"
#include "tools/import/plaintext.h"
#include "tools/import/sauce.h"
#include "tools/import/tundra.h"
#include "tools/import/xbin.h"

namespace importer {

namespace {

struct Named {
  SourceType type;
  std::string_view name;
};

constexpr Named kNames[] = {
    {SourceType::kAnsi, "ans"},   {SourceType::kBin, "bin"},       {SourceType::kXBin, "xb"},
    {SourceType::kAdf, "adf"},    {SourceType::kIdf, "idf"},       {SourceType::kPcBoard, "pcb"},
    {SourceType::kTundra, "tnd"}, {SourceType::kPlainText, "asc"}, {SourceType::kColourText, "txt"},
};

// Other extensions that name a type.
constexpr Named kExtensions[] = {
    {SourceType::kAnsi, "ice"},      {SourceType::kAnsi, "cia"},      {SourceType::kXBin, "xbin"},
    {SourceType::kPlainText, "nfo"}, {SourceType::kPlainText, "diz"},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string_view TypeName(SourceType type) {
  for (const Named& n : kNames) {
    if (n.type == type) return n.name;
  }
  return "";
}

std::optional<SourceType> TypeFromName(std::string_view name) {
  const std::string lower = Lower(name);
  for (const Named& n : kNames) {
    if (n.name == lower) return n.type;
  }
  return std::nullopt;
}

std::string TypeNames() {
  std::string out;
  const size_t count = std::size(kNames);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += i + 1 == count ? " or " : ", ";
    out += kNames[i].name;
  }
  return out;
}

std::optional<SourceType> TypeByExtension(const std::filesystem::path& name) {
  std::string ext = Lower(name.extension().string());
  if (ext.empty()) return std::nullopt;
  ext.erase(0, 1);
  if (const auto type = TypeFromName(ext)) return type;
  for (const Named& n : kExtensions) {
    if (n.name == ext) return n.type;
  }
  return std::nullopt;
}

std::optional<SourceType> TypeByContent(std::span<const uint8_t> bytes) {
  if (IsXBin(bytes)) return SourceType::kXBin;
  if (IsTundra(bytes)) return SourceType::kTundra;
  if (IsIdf(bytes)) return SourceType::kIdf;
  if (LooksLikeAdf(bytes)) return SourceType::kAdf;
  const SauceSplit split = SplitSauce(bytes);
  if (!split.hasRecord || !SauceFault(split.record).empty()) return std::nullopt;
  const SauceRecord& r = split.record;
  if (r.dataType == kSauceBinaryText) return SourceType::kBin;
  if (r.dataType == kSauceXBin) return SourceType::kXBin;
  if (r.dataType != kSauceCharacter) return std::nullopt;
  switch (r.fileType) {
    case kSauceAscii: {
      // Some editors call their ANSI art ASCII: escape sequences in the data say it is ANSI.
      const std::span<const uint8_t> data = bytes.first(split.dataSize);
      for (size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == 0x1B && data[i + 1] == '[') return SourceType::kAnsi;
      }
      return SourceType::kPlainText;
    }
    case kSauceAnsi:
    case kSauceAnsiMation:
      return SourceType::kAnsi;
    case kSaucePcBoard:
      return SourceType::kPcBoard;
    case kSauceTundra:
      return SourceType::kTundra;
    default:
      return std::nullopt;
  }
}

std::optional<SourceType> DetectType(std::span<const uint8_t> bytes,
                                     const std::filesystem::path& name) {
  if (const auto type = TypeByContent(bytes)) return type;
  return TypeByExtension(name);
}

Art ImportAs(SourceType type, std::span<const uint8_t> bytes, const ImportOptions& options) {
  AnsiOptions text;
  text.columns = options.columns;
  text.ignoreSauce = options.ignoreSauce;
  text.maxRows = options.maxRows;
  text.detectUtf8 = options.detectUtf8;
  switch (type) {
    case SourceType::kAnsi:
      return ImportAnsi(bytes, text);
    case SourceType::kPcBoard:
      return ImportPcBoard(bytes, text);
    case SourceType::kPlainText:
      return ImportPlainText(bytes, text);
    case SourceType::kBin:
      return ImportBin(bytes, {options.columns, options.ignoreSauce});
    case SourceType::kXBin:
      return ImportXBin(bytes, options.ignoreSauce);
    case SourceType::kAdf:
      return ImportAdf(bytes, options.ignoreSauce);
    case SourceType::kIdf:
      return ImportIdf(bytes, options.ignoreSauce);
    case SourceType::kTundra:
      return ImportTundra(bytes, options.ignoreSauce);
    case SourceType::kColourText: {
      PipeTextOptions pipe = options.text;
      pipe.maxRows = options.maxRows;
      return ImportPipeText(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), pipe);
    }
  }
  return {};
}

}  // namespace importer
