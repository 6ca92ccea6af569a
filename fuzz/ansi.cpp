// Fuzz target: the ANSI importer with its SAUCE reader, and the export->import round trip.
// Whatever the bytes, the import gives whole rows within its row limit or an error; whatever
// rows it gives, exporting them (when the exporter accepts them) and importing the result
// gives the same rows and the same display flags.
#include "tools/import/ansi.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  importer::AnsiOptions options;
  options.maxRows = 1000;  // keeps every input's canvas small; the limit itself is a case
  const importer::Art art = importer::ImportAnsi(std::span<const uint8_t>(data, size), options);
  if (!art.Ok()) {
    fuzz::Require(art.rows.empty() || art.rows.size() % importer::kRowBytes == 0,
                  "a failed import holds whole rows or none");
    return 0;
  }
  fuzz::Require(art.RowCount() >= 1, "an import gives at least one row");
  fuzz::Require(art.rows.size() % importer::kRowBytes == 0, "an import gives whole rows");
  fuzz::Require(art.RowCount() <= options.maxRows, "an import keeps to its row limit");

  importer::ExportOptions out;
  out.ice = art.ice;
  out.letterSpacing = art.letterSpacing;
  const importer::Exported exported = importer::ExportAnsi(art.rows, out);
  if (!exported.Ok()) return 0;  // a cell that ANSI cannot carry
  const importer::Art back = importer::ImportAnsi(exported.bytes);
  fuzz::Require(back.Ok(), "exported art imports");
  fuzz::Require(back.rows == art.rows, "exported art imports to the same rows");
  fuzz::Require(back.ice == art.ice, "the iCE flag survives the round trip");
  fuzz::Require(back.letterSpacing == art.letterSpacing, "the letter spacing survives");
  return 0;
}
