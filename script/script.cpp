// Reading the key-script form.
#include "script/script.h"

#include <algorithm>
#include <charconv>

#include "console/pc/keys.h"

namespace script {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The longest wait one line can ask for: a day of display time. Nothing a script shows needs
// more, and a larger count would only keep a replay busy for minutes presenting frames.
constexpr int64_t kMaxMs = 24 * 60 * 60 * 1000;
constexpr int64_t kMaxFrames = pc::Ms(kMaxMs) / pc::kTicksPerFrame;

bool ParseCount(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= 0;
}

// Takes the first word off `s` (which starts at a non-blank) and the blanks after it.
std::string_view NextWord(std::string_view& s) {
  const size_t end = std::min(s.find_first_of(" \t"), s.size());
  const std::string_view word = s.substr(0, end);
  s = Trim(s.substr(end));
  return word;
}

bool ValidDumpName(std::string_view s) {
  if (s.empty() || s.size() > 100 || s == "." || s == "..") return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<Action>> ParseScript(std::string_view text, std::string& error) {
  std::vector<Action> actions;
  int lineNo = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    // The verb, its argument (the next word, when the verb takes one) and what follows, which
    // must be nothing or a comment. The argument is taken before a comment is looked for, so
    // `tap #` types the key '#'.
    std::string_view rest = line;
    const std::string_view verb = NextWord(rest);
    const bool takesArgument = verb != "wait-input" && verb != "break";
    const std::string_view arg = takesArgument ? NextWord(rest) : std::string_view{};
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why + ": " + std::string(line);
      return std::nullopt;
    };
    if (!rest.empty() && rest.front() != '#') {
      if (!takesArgument) return fail("'" + std::string(verb) + "' takes no argument");
      return fail("unexpected '" + std::string(rest) +
                  "' after the argument (a comment starts with #)");
    }
    Action a;
    a.line = lineNo;
    if (verb == "wait-input" || verb == "break") {
      a.type = verb == "break" ? Action::Type::kBreak : Action::Type::kWaitInput;
      actions.push_back(a);
    } else if (verb == "frames" || verb == "ms") {
      int64_t n = 0;
      if (!ParseCount(arg, n)) return fail("expected a whole number");
      const int64_t most = verb == "frames" ? kMaxFrames : kMaxMs;
      if (n > most) {
        return fail("more than a day of display time (at most " + std::to_string(most) + " " +
                    std::string(verb) + ")");
      }
      a.type = Action::Type::kAdvance;
      a.ticks = verb == "frames" ? pc::Frames(n) : pc::Ms(n);
      actions.push_back(a);
    } else if (verb == "press" || verb == "release" || verb == "tap") {
      const auto key = pc::KeyByName(arg);
      if (!key) return fail("unknown key '" + std::string(arg) + "'");
      a.key = *key;
      if (verb == "release") {
        a.type = Action::Type::kRelease;
        actions.push_back(a);
      } else {
        a.type = Action::Type::kPress;
        actions.push_back(a);
        if (verb == "tap") {
          Action frame{Action::Type::kAdvance, pc::Frames(1), {}, {}, lineNo};
          actions.push_back(frame);
          a.type = Action::Type::kRelease;
          actions.push_back(a);
        }
      }
    } else if (verb == "dump") {
      if (!ValidDumpName(arg))
        return fail("a dump needs a name of letters, digits, '-', '_' or '.'");
      a.type = Action::Type::kDump;
      a.name = std::string(arg);
      actions.push_back(a);
    } else {
      return fail("unknown command '" + std::string(verb) + "'");
    }
  }
  return actions;
}

std::optional<KeyEvent> KeyEventOf(const Action& action) {
  switch (action.type) {
    case Action::Type::kPress:
      return KeyEvent{KeyEvent::Kind::kPress, action.key};
    case Action::Type::kRelease:
      return KeyEvent{KeyEvent::Kind::kRelease, action.key};
    case Action::Type::kBreak:
      return KeyEvent{KeyEvent::Kind::kBreak, {}};
    default:
      return std::nullopt;
  }
}

void Apply(const KeyEvent& event, pc::Machine& machine) {
  switch (event.kind) {
    case KeyEvent::Kind::kPress:
      machine.KeyDown(event.key);
      break;
    case KeyEvent::Kind::kRelease:
      machine.KeyUp(event.key.scan);
      break;
    case KeyEvent::Kind::kBreak:
      machine.CtrlBreak();
      break;
  }
}

}  // namespace script
