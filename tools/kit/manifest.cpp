// Reading the TOML manifest into entries, and writing one back for extracted bodies.
#include "tools/kit/manifest.h"

#include <toml++/toml.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "tools/kit/directory.h"

namespace kit {

namespace {

constexpr int kMaxKind = 255;

int LineOf(const toml::node& node) {
  return static_cast<int>(node.source().begin.line);
}

struct Context {
  std::string_view name;
  std::vector<Message>& errors;

  void Error(const toml::node* where, const std::string& what) {
    Message m;
    m.place = std::string(name);
    if (where != nullptr && where->source().begin.line > 0) {
      m.line = LineOf(*where);
      m.column = static_cast<int>(where->source().begin.column);
      m.place += ":" + std::to_string(m.line);
    }
    m.text = what;
    errors.push_back(std::move(m));
  }
};

std::string Label(size_t index, const toml::table& t) {
  std::string label = "entry " + std::to_string(index);
  if (const toml::node* title = t.get("title"); title != nullptr && title->is_string()) {
    label += " \"" + *title->value<std::string>() + "\"";
  }
  return label;
}

// An encoding's name, or false after an error naming the field.
bool ParseEncoding(Context& cx, const toml::node& node, const std::string& who,
                   std::optional<importer::TextEncoding>& out) {
  const std::optional<std::string> s = node.is_string() ? node.value<std::string>() : std::nullopt;
  if (s && *s == "utf-8") {
    out = importer::TextEncoding::kUtf8;
  } else if (s && *s == "cp437") {
    out = importer::TextEncoding::kCp437;
  } else {
    cx.Error(&node, who + "encoding: must be \"utf-8\" or \"cp437\"");
    return false;
  }
  return true;
}

// The art keys, in [issue] and [[entry]] alike: false after an error naming the key.
bool ParseIce(Context& cx, const toml::node& node, const std::string& who,
              std::optional<IceChoice>& out) {
  const std::optional<std::string> s = node.is_string() ? node.value<std::string>() : std::nullopt;
  if (s && *s == "map") {
    out = IceChoice::kMap;
  } else if (s && *s == "blink") {
    out = IceChoice::kBlink;
  } else {
    cx.Error(&node, who + "ice: must be \"map\" or \"blink\"");
    return false;
  }
  return true;
}

bool ParseTall(Context& cx, const toml::node& node, const std::string& who,
               std::optional<TallChoice>& out) {
  const std::optional<std::string> s = node.is_string() ? node.value<std::string>() : std::nullopt;
  if (s && *s == "split") {
    out = TallChoice::kSplit;
  } else if (s && *s == "cut") {
    out = TallChoice::kCut;
  } else {
    cx.Error(&node, who + "tall: must be \"split\" or \"cut\"");
    return false;
  }
  return true;
}

void ParseIssueTable(Context& cx, const toml::node& node, Manifest& m) {
  const toml::table* t = node.as_table();
  if (t == nullptr) {
    cx.Error(&node, "issue: must be a table ([issue])");
    return;
  }
  for (const auto& [key, value] : *t) {
    const std::string k(key.str());
    if (k == "wrap") {
      if (value.is_boolean()) {
        m.wrap = *value.value<bool>();
      } else {
        cx.Error(&value, "issue: wrap: must be true or false");
        m.wrapOk = false;
      }
    } else if (k == "encoding") {
      std::optional<importer::TextEncoding> e;
      m.encodingOk = ParseEncoding(cx, value, "issue: ", e);
      if (e) m.encoding = *e;
    } else if (k == "ice") {
      std::optional<IceChoice> c;
      if (ParseIce(cx, value, "issue: ", c)) m.ice = *c;
    } else if (k == "tall") {
      std::optional<TallChoice> c;
      if (ParseTall(cx, value, "issue: ", c)) m.tall = *c;
    } else {
      cx.Error(&value, "issue: unknown key '" + k + "' (wrap, encoding, ice, tall)");
    }
  }
}

void ParseEntry(Context& cx, size_t index, const toml::node& node, Manifest& m) {
  const toml::table* t = node.as_table();
  if (t == nullptr) {
    cx.Error(&node, "entry " + std::to_string(index) + ": must be a table ([[entry]])");
    return;
  }
  const std::string who = Label(index, *t) + ": ";
  ManifestEntry e;
  e.line = LineOf(*t);
  for (const auto& [key, value] : *t) {
    const std::string k(key.str());
    // Every check of a value's type comes before the value is taken: toml++ would convert a
    // float to an integer on request, and one out of range is undefined.
    if (k == "title" || k == "author" || k == "source") {
      if (!value.is_string()) {
        cx.Error(&value, who + k + ": must be a string");
        continue;
      }
      const std::string s = *value.value<std::string>();
      if (k == "title") e.title = s, e.titleLine = LineOf(value);
      if (k == "author") e.author = s, e.authorLine = LineOf(value);
      if (k == "source") e.source = s, e.sourceLine = LineOf(value);
    } else if (k == "kind") {
      if (value.is_integer()) {
        const int64_t n = *value.value<int64_t>();
        if (n < 0 || n > kMaxKind) {
          cx.Error(&value, who + "kind: " + std::to_string(n) + " is not a number from 0 to 255");
        } else {
          e.kind = static_cast<uint8_t>(n);
        }
      } else if (value.is_string()) {
        const std::string s = *value.value<std::string>();
        const int kind = KindFromName(s);
        if (kind < 0) {
          cx.Error(&value, who + "kind: unknown kind \"" + s +
                               "\" (article, review, news, picture, logo, or a number 0-255)");
        } else {
          e.kind = static_cast<uint8_t>(kind);
        }
      } else {
        cx.Error(&value, who + "kind: must be a name or a number from 0 to 255");
      }
    } else if (k == "wrap") {
      if (value.is_boolean()) {
        e.wrap = *value.value<bool>();
      } else {
        cx.Error(&value, who + "wrap: must be true or false");
        e.wrapOk = false;
      }
    } else if (k == "encoding") {
      e.encodingOk = ParseEncoding(cx, value, who, e.encoding);
    } else if (k == "attribute") {
      const std::optional<int64_t> n = value.is_integer() ? value.value<int64_t>() : std::nullopt;
      if (!n || *n < 0 || *n > 255) {
        cx.Error(&value, who + "attribute: must be a number from 0 to 255");
      } else {
        e.attribute = static_cast<uint8_t>(*n);
      }
    } else if (k == "type") {
      const std::optional<std::string> name =
          value.is_string() ? value.value<std::string>() : std::nullopt;
      const std::optional<importer::SourceType> type =
          name ? importer::TypeFromName(*name) : std::nullopt;
      if (!type) {
        cx.Error(&value, who + "type: must be one of " + importer::TypeNames());
      } else {
        e.type = type;
      }
    } else if (k == "columns") {
      const std::optional<int64_t> n = value.is_integer() ? value.value<int64_t>() : std::nullopt;
      if (!n || *n < 1 || *n > importer::kMaxColumns) {
        cx.Error(&value, who + "columns: must be a number from 1 to " +
                             std::to_string(importer::kMaxColumns));
      } else {
        e.columns = static_cast<int>(*n);
      }
    } else if (k == "sauce") {
      if (value.is_boolean()) {
        e.sauce = *value.value<bool>();
      } else {
        cx.Error(&value, who + "sauce: must be true or false");
      }
    } else if (k == "first-column") {
      const std::optional<int64_t> n = value.is_integer() ? value.value<int64_t>() : std::nullopt;
      if (!n || *n < 1 || *n > importer::kMaxColumns) {
        cx.Error(&value, who + "first-column: must be a number from 1 to " +
                             std::to_string(importer::kMaxColumns));
      } else {
        e.firstColumn = static_cast<int>(*n);
        e.firstColumnLine = LineOf(value);
      }
    } else if (k == "ice") {
      ParseIce(cx, value, who, e.ice);
    } else if (k == "tall") {
      ParseTall(cx, value, who, e.tall);
    } else {
      cx.Error(&value, who + "unknown key '" + k +
                           "' (title, author, kind, source, type, columns, sauce, wrap, "
                           "encoding, attribute, first-column, ice, tall)");
    }
  }
  // A key given with the wrong type has its own message; only a key not given is missing.
  if (!t->contains("title")) cx.Error(t, who + "title: missing");
  if (!t->contains("kind")) cx.Error(t, who + "kind: missing");
  if (!t->contains("source")) cx.Error(t, who + "source: missing");
  m.entries.push_back(std::move(e));
}

void AppendTomlString(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789ABCDEF";
  out += '"';
  for (char c : s) {
    const auto b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The TOML reader's test for non-ASCII blanks has undefined behaviour for most code points
// from U+00A1 to U+0499, from U+2CAE to U+30A7 and from U+FC06 to U+FEFE (its table sends
// them to an unreachable branch). It asks that test of a non-ASCII character outside strings
// and comments, where TOML allows none anyway, and of the first character after a backslash
// in a multi-line basic string. This scan finds those places first, so that no manifest reaches the
// test with one; it gives the line and column (in characters) of the first, or 0.
struct NonAsciiPlace {
  int line = 0;
  int column = 0;
  char32_t cp = 0;
  bool inString = false;
};

// The quotes that end a multi-line string at `at`: its closing three, and up to two more
// before them that are still text (TOML reads a run of up to five so).
size_t QuoteRun(std::string_view text, size_t at) {
  size_t n = 0;
  while (n < 5 && at + n < text.size() && text[at + n] == text[at]) ++n;
  return n;
}

NonAsciiPlace FindUnsafeNonAscii(std::string_view text) {
  enum class In { kBare, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral };
  In in = In::kBare;
  bool afterBackslash = false;        // in a multi-line basic string, just after a backslash
  bool blanksAfterBackslash = false;  // and blanks or line ends came after it
  // In a value, the library reads a bare word (a number, a date, true, or anything else that
  // starts there) up to a blank, a line end, ']', '}', ',' or '#', testing each character on
  // the way; a quote inside such a word opens no string, so this scan reads on through it too.
  // Before the '=' (in a key) every quote opens one.
  bool inValue = false;  // an '=' has come since the line's start or the inline table's
  bool inWord = false;   // inside a bare word of a value
  int line = 1, column = 0;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    ++column;
    if (b >= 0x80) {
      if (in == In::kBare || (in == In::kMultiBasic && afterBackslash)) {
        char32_t cp = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < len && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
        return {line, column, cp, in != In::kBare};
      }
      i += len;
      continue;
    }
    const char c = text[i];
    const auto opens = [&](const char* three) { return text.substr(i, 3) == three; };
    size_t step = 1;
    switch (in) {
      case In::kBare: {
        const bool ends = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ']' || c == '}' ||
                          c == ',' || c == '#';
        const bool quote = c == '"' || c == '\'';
        if (ends) {
          inWord = false;
        } else if (inValue && !inWord && !quote && c != '=' && c != '[' && c != '{') {
          inWord = true;
        }
        if (c == '#') {
          in = In::kComment;
        } else if (quote && !inWord) {
          const bool multi = opens(c == '"' ? "\"\"\"" : "'''");
          in = c == '"' ? (multi ? In::kMultiBasic : In::kBasic)
                        : (multi ? In::kMultiLiteral : In::kLiteral);
          step = multi ? 3 : 1;
        } else if (c == '=' && !inWord) {
          inValue = true;
        } else if (c == '\n' || c == '{') {
          inValue = false;
        }
        break;
      }
      case In::kComment:
        if (c == '\n') {
          in = In::kBare;
          inValue = false;
        }
        break;
      case In::kBasic:
        if (c == '\\') {
          step = 2;
        } else if (c == '"' || c == '\n') {
          in = In::kBare;
        }
        break;
      case In::kLiteral:
        if (c == '\'' || c == '\n') in = In::kBare;
        break;
      case In::kMultiBasic:
        if (afterBackslash) {
          const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
          if (blank) {
            blanksAfterBackslash = true;
            break;
          }
          afterBackslash = false;
          // Right after the backslash this is the escaped character; after a line-ending
          // backslash and its blanks it is the text going on.
          if (!blanksAfterBackslash) break;
        }
        if (c == '\\') {
          afterBackslash = true;
          blanksAfterBackslash = false;
        } else if (opens("\"\"\"")) {
          in = In::kBare;
          step = QuoteRun(text, i);
        }
        break;
      case In::kMultiLiteral:
        if (opens("'''")) {
          in = In::kBare;
          step = QuoteRun(text, i);
        }
        break;
    }
    for (size_t k = 0; k < step && i < text.size(); ++k, ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 0;
      } else if (k > 0) {
        ++column;
      }
    }
  }
  return {};
}

}  // namespace

int KindFromName(std::string_view name) {
  for (int k = 0; k <= kMaxKind; ++k) {
    const std::string n = KindName(static_cast<uint8_t>(k));
    if (n == name && (n[0] < '0' || n[0] > '9')) return k;
  }
  return -1;
}

ParsedManifest ParseManifest(std::string_view text, std::string_view name) {
  ParsedManifest result;
  Context cx{name, result.errors};
  if (const NonAsciiPlace bad = FindUnsafeNonAscii(text); bad.line > 0) {
    char cp[16];
    std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(bad.cp));
    Message m;
    m.line = bad.line;
    m.column = bad.column;
    m.place = std::string(name) + ":" + std::to_string(m.line) + ":" + std::to_string(m.column);
    m.text = bad.inString
                 ? std::string("the character ") + cp +
                       " right after a backslash in a multi-line string: start the text there " +
                       "with an ASCII character"
                 : std::string("the character ") + cp +
                       " outside a string or comment: TOML allows only ASCII there (text goes " +
                       "in quotes)";
    result.errors.push_back(std::move(m));
    result.syntaxOk = false;
    return result;
  }
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    Message m;
    m.line = static_cast<int>(e.source().begin.line);
    m.column = static_cast<int>(e.source().begin.column);
    m.place = std::string(name) + ":" + std::to_string(m.line) + ":" + std::to_string(m.column);
    m.text = std::string(e.description());
    result.errors.push_back(std::move(m));
    result.syntaxOk = false;
    return result;
  }
  for (const auto& [key, value] : root) {
    const std::string k(key.str());
    if (k == "issue") {
      ParseIssueTable(cx, value, result.manifest);
    } else if (k == "entry") {
      const toml::array* entries = value.as_array();
      if (entries == nullptr) {
        cx.Error(&value, "entry: must be an array of tables ([[entry]])");
        continue;
      }
      for (size_t i = 0; i < entries->size(); ++i) {
        ParseEntry(cx, i, *entries->get(i), result.manifest);
      }
    } else {
      cx.Error(&value, "unknown key '" + k + "' (issue, entry)");
    }
  }
  SortByLine(result.errors);
  return result;
}

std::string WriteManifest(const std::vector<ManifestLine>& entries, std::string_view comment) {
  std::string out;
  out += "# ";
  out += comment;
  out += "\n# The entries of ARTICLES.DAT in file order.\n";
  for (const ManifestLine& e : entries) {
    out += "\n[[entry]]\ntitle = ";
    AppendTomlString(out, e.title);
    out += "\nauthor = ";
    AppendTomlString(out, e.author);
    out += "\nkind = ";
    const std::string kind = KindName(e.kind);
    if (KindFromName(kind) >= 0) {
      AppendTomlString(out, kind);
    } else {
      out += kind;
    }
    out += "\nsource = ";
    AppendTomlString(out, e.source);
    out += "\n";
  }
  return out;
}

}  // namespace kit
