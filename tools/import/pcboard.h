// PCBoard text (.pcb): code page 437 text with @X colour codes (@X1F: the background and the
// foreground in hexadecimal) and the @ macros of its screens: @CLS@ clears, @POS:n@ moves to
// column n, and those that show nothing (@PAUSE@, @MORE@, @BEEP@, @DELAY:n@, ...) are left
// out; any other @ is a character. CR, LF, tabs and the 0x1A mark are read as DOS reads them.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/ansi.h"

namespace importer {

// The picture as the ANSI player draws it with these codes instead of escape sequences, with
// the same warnings (UTF-8, tabs, CR-only lines) and SAUCE handling.
Art ImportPcBoard(std::span<const uint8_t> bytes, const AnsiOptions& options = {});

}  // namespace importer
