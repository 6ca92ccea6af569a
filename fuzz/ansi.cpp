// Fuzz target: the ANSI importer with its SAUCE reader, and the export->import round trip.
// Whatever the bytes, the import gives whole rows within its row limit or an error; whatever
// rows it gives, exporting them (when the exporter accepts them) and importing the result
// gives the same rows and the same display flags.
#include "tools/import/ansi.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/art_checks.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  importer::AnsiOptions options;
  options.maxRows = 1000;  // keeps every input's canvas small; the limit itself is a case
  const importer::Art art = importer::ImportAnsi(std::span<const uint8_t>(data, size), options);
  fuzz::CheckArt(art);
  if (!art.Ok()) return 0;
  fuzz::Require(art.RowCount() <= options.maxRows, "an import keeps to its row limit");
  // The exporter writes 80-column screens.
  if (art.columns != importer::kColumns) return 0;

  importer::ExportOptions out;
  out.ice = art.ice;
  out.letterSpacing = art.letterSpacing;
  const importer::Exported exported = importer::ExportAnsi(art.rows, out);
  if (!exported.Ok()) return 0;  // a cell that ANSI cannot carry
  importer::AnsiOptions exportedOptions;
  exportedOptions.detectUtf8 = false;  // the exporter writes code page 437
  const importer::Art back = importer::ImportAnsi(exported.bytes, exportedOptions);
  fuzz::Require(back.Ok(), "exported art imports");
  fuzz::Require(back.rows == art.rows, "exported art imports to the same rows");
  fuzz::Require(back.ice == art.ice, "the iCE flag survives the round trip");
  fuzz::Require(back.letterSpacing == art.letterSpacing, "the letter spacing survives");
  return 0;
}
