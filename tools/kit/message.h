// The messages of the kit's commands about an issue's files: an error (the job cannot be done,
// or the reader would fail on or show wrongly what it finds) or a warning (the reader handles
// it), with the place in the form editors jump to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

enum class Severity : uint8_t { kWarning, kError };

struct Message {
  Severity severity = Severity::kError;
  std::string place;  // FILE:LINE:COLUMN, FILE:LINE or FILE; empty when the text names it
  std::string text;   // what is wrong, naming the entry and the field where there is one
  int line = 0;       // the manifest line the message belongs to, for the order of messages
  int column = 0;
};

// "PLACE: error: TEXT", or "warning: TEXT" without a place.
std::string FormatMessage(const Message& m);

// Puts messages in the order of the manifest lines they belong to, keeping the order of those
// on one line and column.
void SortByLine(std::vector<Message>& messages);

// How many of `messages` have severity `s`.
int CountOf(const std::vector<Message>& messages, Severity s);

}  // namespace kit
