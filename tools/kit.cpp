// The issue-maker's subcommands that work on ARTICLES.DAT: argument handling and output for
// pack, list, check and extract. The work itself is in tools/kit/.
#include "tools/kit.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "tools/files.h"
#include "tools/kit/check.h"
#include "tools/kit/directory.h"
#include "tools/kit/extract.h"
#include "tools/kit/listing.h"
#include "tools/kit/pack.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;  // check found an error in the file
constexpr int kExitFailed = 2;    // bad arguments, unreadable input, or nothing could be made

// The arguments of one subcommand: positional ones and the values of named options.
struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for flags)
  std::string error;

  const std::string* Option(const std::string& name) const {
    for (const auto& [n, v] : options) {
      if (n == name) return &v;
    }
    return nullptr;
  }
};

// `valued` lists the options that take a value, `flags` those that do not.
Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<std::string>& valued,
                         const std::vector<std::string>& flags) {
  Arguments a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto has = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), arg) != list.end();
    };
    if (has(valued)) {
      if (i + 1 >= args.size()) {
        a.error = arg + " needs a value";
        return a;
      }
      a.options.emplace_back(arg, args[++i]);
    } else if (has(flags)) {
      a.options.emplace_back(arg, "");
    } else if (arg.size() > 1 && arg[0] == '-') {
      a.error = "unknown option '" + arg + "'";
      return a;
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

int Fail(const char* command, const std::string& message) {
  std::cerr << "movrakit " << command << ": " << message << "\n";
  return kExitFailed;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::find_if(args.begin(), args.end(), [](const std::string& a) {
           return a == "--help" || a == "-h";
         }) != args.end();
}

bool ReadIssue(const char* command, const std::string& path, std::vector<uint8_t>& bytes) {
  std::string error;
  std::optional<std::vector<uint8_t>> read = files::ReadFile(path, error);
  if (!read) {
    Fail(command, error);
    return false;
  }
  bytes = std::move(*read);
  return true;
}

bool WriteOutput(const std::string* path, const std::vector<uint8_t>& bytes, std::string& error) {
  if (path == nullptr || *path == "-") {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  return kit::WriteFileAtomically(*path, bytes, error);
}

}  // namespace

int PackMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << "usage: movrakit pack MANIFEST -o FILE\n"
                 "  builds ARTICLES.DAT from a TOML manifest (see docs/manifest.md); nothing is\n"
                 "  written unless every entry is within the format's limits\n";
    return kExitOk;
  }
  const Arguments a = ParseArguments(args, {"-o", "--output"}, {});
  if (!a.error.empty()) return Fail("pack", a.error);
  const std::string* out = a.Option("-o") ? a.Option("-o") : a.Option("--output");
  if (a.positional.size() != 1 || out == nullptr) {
    return Fail("pack", "usage: movrakit pack MANIFEST -o FILE");
  }
  const kit::PackResult result = kit::PackManifest(a.positional[0]);
  for (const std::string& w : result.warnings) std::cerr << "warning: " << w << "\n";
  if (!result.Ok()) {
    for (const std::string& e : result.errors) std::cerr << "error: " << e << "\n";
    std::cerr << "movrakit pack: " << result.errors.size() << " error"
              << (result.errors.size() == 1 ? "" : "s") << "; nothing written\n";
    return kExitFailed;
  }
  std::string error;
  if (!kit::WriteFileAtomically(*out, result.bytes, error)) return Fail("pack", error);
  return kExitOk;
}

int ListMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << "usage: movrakit list FILE [--json]\n"
                 "  the directory as the reader sees it: index, kind, title, author, offset,\n"
                 "  size and lines of every entry\n";
    return kExitOk;
  }
  const Arguments a = ParseArguments(args, {}, {"--json"});
  if (!a.error.empty()) return Fail("list", a.error);
  if (a.positional.size() != 1) return Fail("list", "usage: movrakit list FILE [--json]");
  // The listing shows the directory only, so nothing past it is read.
  std::string error;
  const std::optional<kit::DirectoryScan> read = kit::ReadDirectory(a.positional[0], error);
  if (!read) return Fail("list", error);
  const kit::DirectoryScan& scan = *read;
  std::cout << (a.Option("--json") ? kit::FormatJson(scan) : kit::FormatTable(scan));
  if (scan.how == kit::ScanEnd::kShortPiece) {
    std::cerr << "movrakit list: the directory ends in a truncated record; run movrakit check\n";
  }
  return kExitOk;
}

int CheckMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << "usage: movrakit check FILE\n"
                 "  lists everything the reader would trip on, one finding a line; exits with 1\n"
                 "  when there is an error\n";
    return kExitOk;
  }
  const Arguments a = ParseArguments(args, {}, {});
  if (!a.error.empty()) return Fail("check", a.error);
  if (a.positional.size() != 1) return Fail("check", "usage: movrakit check FILE");
  std::vector<uint8_t> bytes;
  if (!ReadIssue("check", a.positional[0], bytes)) return kExitFailed;
  const std::vector<kit::Finding> findings = kit::CheckIssue(bytes);
  if (findings.empty()) {
    std::cout << "no findings\n";
    return kExitOk;
  }
  for (const kit::Finding& f : findings) std::cout << kit::FormatFinding(f) << "\n";
  return kit::HasError(findings) ? kExitFindings : kExitOk;
}

int ExtractMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << "usage: movrakit extract FILE (--entry N | --title T) [--format bin|ans|png|txt]"
                 " [-o OUT]\n"
                 "       movrakit extract FILE --all -o DIR\n"
                 "  takes bodies back out; the format defaults to OUT's extension, else bin;\n"
                 "  without -o the body goes to standard output. --all writes every body as\n"
                 "  .bin and DIR/issue.toml, which packs back to the same file\n";
    return kExitOk;
  }
  const Arguments a =
      ParseArguments(args, {"--entry", "--title", "--format", "-o", "--output"}, {"--all"});
  if (!a.error.empty()) return Fail("extract", a.error);
  if (a.positional.size() != 1)
    return Fail("extract", "name one FILE (see movrakit extract --help)");
  const std::string* out = a.Option("-o") ? a.Option("-o") : a.Option("--output");
  const std::string* entryArg = a.Option("--entry");
  const std::string* titleArg = a.Option("--title");
  const std::string* formatArg = a.Option("--format");
  std::vector<uint8_t> bytes;
  if (!ReadIssue("extract", a.positional[0], bytes)) return kExitFailed;

  if (a.Option("--all")) {
    if (entryArg || titleArg || formatArg) {
      return Fail("extract", "--all takes every body as bin; leave out --entry, --title, --format");
    }
    if (out == nullptr) return Fail("extract", "--all needs -o DIR");
    bool identical = false;
    std::string error;
    if (!kit::ExtractAll(bytes, *out, identical, error)) return Fail("extract", error);
    if (!identical) {
      std::cerr << "movrakit extract: warning: packing " << (fs::path(*out) / "issue.toml").string()
                << " gives a file that differs from " << a.positional[0]
                << " (its bodies are placed differently); the entries and bodies are the same\n";
    }
    return kExitOk;
  }

  if ((entryArg != nullptr) == (titleArg != nullptr)) {
    return Fail("extract", "name one entry with --entry N or --title T (or use --all -o DIR)");
  }
  std::optional<kit::BodyFormat> format = kit::BodyFormat::kBin;
  if (formatArg != nullptr) {
    format = kit::FormatFromName(*formatArg);
    if (!format) return Fail("extract", "unknown format '" + *formatArg + "' (bin, ans, png, txt)");
  } else if (out != nullptr) {
    const std::string ext = fs::path(*out).extension().string();
    if (ext.size() > 1) {
      if (const auto byExt = kit::FormatFromName(ext.substr(1))) format = byExt;
    }
  }
  const kit::DirectoryScan scan = kit::ScanDirectory(bytes);
  const kit::ScannedEntry* entry = nullptr;
  if (entryArg != nullptr) {
    int index = -1;
    try {
      size_t used = 0;
      index = std::stoi(*entryArg, &used);
      if (used != entryArg->size()) index = -1;
    } catch (const std::exception&) {
      index = -1;
    }
    entry = kit::FindEntryByIndex(scan, index);
    if (entry == nullptr) {
      return Fail("extract", "no entry " + *entryArg + ": the file has " +
                                 std::to_string(scan.entries.size()) + " (0 to " +
                                 std::to_string(static_cast<int>(scan.entries.size()) - 1) + ")");
    }
  } else {
    entry = kit::FindEntryByTitle(scan, *titleArg);
    if (entry == nullptr) return Fail("extract", "no entry is titled \"" + *titleArg + "\"");
  }
  std::string error;
  const std::span<const uint8_t> body = kit::BodyBytes(bytes, *entry, error);
  if (!error.empty()) return Fail("extract", kit::EntryLabel(*entry) + ": " + error);
  std::vector<uint8_t> converted;
  if (!kit::ConvertBody(body, *entry, *format, converted, error)) {
    return Fail("extract", kit::EntryLabel(*entry) + ": " + error);
  }
  if (!WriteOutput(out, converted, error)) return Fail("extract", error);
  return kExitOk;
}

}  // namespace tools
