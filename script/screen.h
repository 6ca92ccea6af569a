// The screen's text views, for whatever shows or speaks the screen as text: below the core and
// the hosts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace script {

// The 25 screen rows as UTF-8, code page 437 shown as Unicode, character 0 as a blank.
std::vector<std::string> ScreenText(const uint8_t* text);

}  // namespace script
