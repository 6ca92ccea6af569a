// The option parser: glibc's getopt_long does the parsing, so every command accepts exactly
// the forms its users know from the GNU tools; this file turns a command's option table into
// getopt_long's tables and its answers into ParsedArgs and messages.
#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "console/pc/cp437.h"

namespace cli {

namespace {

constexpr int kHelpIndex = -2;

// A value no short option can have, so a long option's index can be told from a letter.
constexpr int kLongBase = 0x1000;

}  // namespace

bool ParsedArgs::Has(std::string_view name) const {
  return Count(name) > 0;
}

const std::string* ParsedArgs::Value(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [n, v] : options) {
    if (n == name) found = &v;
  }
  return found;
}

int ParsedArgs::Count(std::string_view name) const {
  int count = 0;
  for (const auto& option : options) count += option.first == name;
  return count;
}

std::optional<ParsedArgs> Parse(const std::vector<std::string>& args,
                                std::span<const OptionSpec> specs, std::string& error,
                                Order order) {
  // getopt_long permutes its argv, so it gets copies; the first word stands for the command.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back("command");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // A leading '+' stops at the first operand; a ':' makes a missing value its own answer; '-'
  // is never a short option.
  std::string shortOptions = order == Order::kOptionsFirst ? "+:h" : ":h";
  std::vector<option> longOptions;
  longOptions.push_back({"help", no_argument, nullptr, 'h'});
  for (size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& s = specs[i];
    longOptions.push_back({s.name, s.takesValue ? required_argument : no_argument, nullptr,
                           kLongBase + static_cast<int>(i)});
    if (s.shortName != 0) {
      shortOptions += s.shortName;
      if (s.takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const auto specOfShort = [&](int c) -> int {
    for (size_t i = 0; i < specs.size(); ++i) {
      if (specs[i].shortName == c) return static_cast<int>(i);
    }
    return c == 'h' ? kHelpIndex : -1;
  };

  ParsedArgs parsed;
  optind = 0;  // glibc: start afresh, as for a new argv
  opterr = 0;
  const int argc = static_cast<int>(words.size());
  for (;;) {
    const int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    if (c == '?' || c == ':') {
      // A long option's error leaves optopt 0 (unknown, ambiguous) or its value, and optind
      // just past the word, which the message names as it was typed; a short option's error
      // names the letter. The word is found only now: getopt_long may have moved it while it
      // stepped over operands.
      const bool isLong = optopt == 0 || optopt >= kLongBase;
      const std::string letter(1, static_cast<char>(optopt));
      const std::string word = isLong && optind > 0 && optind <= argc ? argv[optind - 1] : "";
      const std::string name = word.substr(0, word.find('='));
      if (c == ':') {
        error = isLong ? "option '" + name + "' requires an argument"
                       : "option requires an argument -- '" + letter + "'";
      } else if (!isLong) {
        error = "invalid option -- '" + letter + "'";
      } else if (optopt != 0) {
        error = "option '" + name + "' doesn't allow an argument";
      } else {
        int matches = 0;
        for (const option& o : longOptions) {
          if (o.name && std::strncmp(o.name, name.c_str() + 2, name.size() - 2) == 0) ++matches;
        }
        error = matches > 1 ? "option '" + name + "' is ambiguous"
                            : "unrecognized option '" + name + "'";
      }
      return std::nullopt;
    }
    const int index = c >= kLongBase ? c - kLongBase : specOfShort(c);
    if (index == kHelpIndex) {
      parsed.help = true;
      continue;
    }
    if (index < 0) {
      error = std::string("invalid option -- '") + static_cast<char>(c) + "'";
      return std::nullopt;
    }
    const OptionSpec& option = specs[static_cast<size_t>(index)];
    const std::string value = option.takesValue && optarg ? optarg : "";
    if (option.takesValue && option.low <= option.high &&
        !ParseInteger(value, option.low, option.high)) {
      error = std::string("--") + option.name + " needs a number from " +
              std::to_string(option.low) + " to " + std::to_string(option.high) + ", not '" +
              Printable(value) + "'";
      return std::nullopt;
    }
    parsed.options.emplace_back(option.name, value);
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[static_cast<size_t>(i)]);
  return parsed;
}

std::string FormatHelp(const CommandHelp& help) {
  std::string text;
  std::string_view usage = help.usage;
  for (bool first = true; !usage.empty(); first = false) {
    const size_t end = usage.find('\n');
    text += first ? "Usage: " : "  or:  ";
    text += usage.substr(0, end);
    text += '\n';
    usage.remove_prefix(end == std::string_view::npos ? usage.size() : end + 1);
  }
  text += help.about;
  text += "\nOptions:\n";
  text += help.options;
  text += "  -h, --help            show this help and exit\n";
  if (*help.details != '\0') {
    text += '\n';
    text += help.details;
  }
  text += "\nExit status:\n";
  if (*help.exitStatus != '\0') return text + help.exitStatus;
  text += "  0  the job was done\n  1  ";
  text += help.failed;
  text += "\n  2  the command line was wrong (the message says how)\n";
  return text;
}

int UsageError(std::string_view command, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n",
               static_cast<int>(command.size()), command.data(), static_cast<int>(message.size()),
               message.data(), static_cast<int>(command.size()), command.data());
  return kExitUsage;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](uint32_t value) {
    switch (value) {
      case '\n':
        out += "\\n";
        return;
      case '\t':
        out += "\\t";
        return;
      case 0x1B:
        out += "\\e";
        return;
      default: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[value >> 4 & 0xF];
        out += kHex[value & 0xF];
      }
    }
  };
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t length = pc::DecodeUtf8(text, i, cp);
    if (length == 0) {
      escape(static_cast<uint8_t>(text[i]));
      ++i;
      continue;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      escape(static_cast<uint32_t>(cp));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::optional<long long> ParseInteger(std::string_view text, long long low, long long high) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace cli
