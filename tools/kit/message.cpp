// Formatting and ordering the kit's messages.
#include "tools/kit/message.h"

#include <algorithm>

namespace kit {

std::string FormatMessage(const Message& m) {
  // A message with a place reads "issue.toml:12: error: ..."; without one it starts at the
  // severity, with no stray colon.
  std::string out = m.place.empty() ? std::string() : m.place + ": ";
  out += m.severity == Severity::kError ? "error: " : "warning: ";
  return out + m.text;
}

void SortByLine(std::vector<Message>& messages) {
  std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
}

int CountOf(const std::vector<Message>& messages, Severity s) {
  return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                        [s](const Message& m) { return m.severity == s; }));
}

}  // namespace kit
