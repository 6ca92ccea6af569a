// `movrakit preview MANIFEST [--window]`: the issue being written, packed into a private
// folder and read in the terminal (or the desktop window) while its manifest and sources are
// edited. Every save repacks it; a good pack restarts the reader at the screen it showed (its
// key log played into the new issue's run), a failed one leaves the last good issue up and
// shows the errors beside it.
#pragma once

#include <string>
#include <vector>

namespace tools {

int PreviewMain(const std::vector<std::string>& args);

}  // namespace tools
