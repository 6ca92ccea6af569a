// Plain code page 437 text (.asc, .nfo, .diz): characters, CR, LF, tabs and the 0x1A mark, as
// DOS types it onto an 80-column screen; no colour codes, so ESC, | and @ are characters like
// any other. A file that is UTF-8 is read as UTF-8.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/ansi.h"

namespace importer {

// The picture on attribute 7, as wide as the options or the SAUCE record say (80 otherwise),
// with the ANSI player's warnings.
Art ImportPlainText(std::span<const uint8_t> bytes, const AnsiOptions& options = {});

}  // namespace importer
