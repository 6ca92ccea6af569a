// The directory of an ARTICLES.DAT for people and for scripts: a table or JSON with each
// entry's index, kind, title, author, body offset, size and line count.
#pragma once

#include <string>

#include "tools/kit/directory.h"

namespace kit {

std::string FormatTable(const DirectoryScan& scan);
// {"entries": [{"index": 0, "kind": 0, "kindName": "news", "title": ..., "author": ...,
// "offset": ..., "size": ..., "lines": ...}, ...]}
std::string FormatJson(const DirectoryScan& scan);

}  // namespace kit
