// The plain-text importer: the text player in its plain dialect.
#include "tools/import/plaintext.h"

namespace importer {

Art ImportPlainText(std::span<const uint8_t> bytes, const AnsiOptions& options) {
  return PlayText(bytes, TextDialect::kPlain, options);
}

}  // namespace importer
