// The PCBoard importer: the text player in its PCBoard dialect.
#include "tools/import/pcboard.h"

namespace importer {

Art ImportPcBoard(std::span<const uint8_t> bytes, const AnsiOptions& options) {
  return PlayText(bytes, TextDialect::kPcBoard, options);
}

}  // namespace importer
