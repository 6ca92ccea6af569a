// Fuzz target: the colour-code text importer, in each encoding and layout and from any
// starting attribute. It gives whole rows within its limit, or errors each placed at a line.
#include "tools/import/pipetext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  importer::PipeTextOptions options;
  options.encoding = data[0] & 1 ? importer::TextEncoding::kCp437 : importer::TextEncoding::kUtf8;
  options.layout = data[0] & 2 ? importer::TextLayout::kWrap : importer::TextLayout::kLines;
  options.attribute = data[1];
  options.maxRows = 2000;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const importer::Art art = importer::ImportPipeText(text, options);
  if (!art.Ok()) {
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const importer::ImportMessage& error : art.errors) {
      fuzz::Require(error.line >= 1 && error.line <= lines, "an error is placed at its line");
      fuzz::Require(error.column >= 0, "a column counts from 1, or is not given");
    }
    fuzz::Require(art.errors.size() <= static_cast<size_t>(importer::kMaxErrors),
                  "errors are kept to their limit");
    return 0;
  }
  fuzz::Require(art.RowCount() >= 1 && art.rows.size() % importer::kRowBytes == 0,
                "an import gives whole rows");
  fuzz::Require(art.RowCount() <= options.maxRows, "an import keeps to its row limit");
  return 0;
}
