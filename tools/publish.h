// movrakit publish: an issue made ready for any static web server, as the web page that reads
// it (its HTML, its script and its WebAssembly) and the issue beside it as ARTICLES.DAT.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tools {

// Takes the arguments after "publish"; returns 0 when the site was written, 1 when it was not
// (the issue has an error that check finds, or could not be read, packed or written), 2 for a
// usage error.
int PublishMain(const std::vector<std::string>& args);

// The files of the built web page that a site holds, copied as they are.
std::span<const char* const> PublishedPageFiles();

}  // namespace tools
