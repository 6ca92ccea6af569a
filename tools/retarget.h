// A key log that ends on an entry's page, moved to the same entry in a changed issue. The
// lists of articles and reviews are chosen by place, so a log played into an issue where an
// entry was put before the one it opened would open another; the place is the same entry's,
// by title, only when the lists did not change before it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tools {

// The log `log` (the key-script form of a reader's --key-log), which played into the issue
// `before` ends on the page of a listed entry, with the list keys changed so that played into
// `after` it ends on the page of the entry with the same title and kind: Down or Up taps put
// before the key that opened the page. Nothing when the log needs no change, when it does not
// end on a listed entry's page, when `after` has no such entry, or when the changed log would
// not reach it (it is played into `after` to make sure).
std::optional<std::string> RetargetLog(const std::string& log, const std::filesystem::path& before,
                                       const std::filesystem::path& after);

}  // namespace tools
