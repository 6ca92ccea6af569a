// JSON strings as the hosts and tools write them (the headless dumps, the kit's listings, the
// published site's files): UTF-8 text in quotes, escaped where JSON requires it.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// Appends `utf8` as a JSON string: in quotes, with the quote, the backslash and the control
// characters escaped (\u001b).
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace pc
