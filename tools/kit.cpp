// The issue-maker's subcommands that work on ARTICLES.DAT: the command line and the output of
// pack, list, check and extract. The work itself is in tools/kit/.
#include "tools/kit.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "files/files.h"
#include "tools/command.h"
#include "tools/kit/check.h"
#include "tools/kit/directory.h"
#include "tools/kit/extract.h"
#include "tools/kit/listing.h"
#include "tools/kit/pack.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Each command here turns its argument list into calls on the kit functions and maps the outcome
// to an exit code. All four entry points start alike: they parse the arguments against the
// command's Subcommand, take the one operand, and return early with exitCode when either step
// fails. Later command-line mistakes go through cli::UsageError and failures of the job itself
// through Fail. The Subcommand constants tie each command's option table to its help text, and the
// commands share no state that changes.
constexpr cli::OptionSpec kPackOptions[] = {{"output", 'o', true}};
// The options text is written by hand and not built from kPackOptions, so a new option needs a
// line in both places.
const Subcommand kPack{
    "movrakit pack",
    kPackOptions,
    {.usage = "movrakit pack [OPTION]... MANIFEST -o FILE\n",
     .about = "Build an issue's data file, ARTICLES.DAT, from a TOML manifest and the sources it\n"
              "names: .ans ANSI art, .bin raw screens and .txt texts with colour codes (|07 sets\n"
              "attribute 7, |#1E any attribute in hexadecimal, || is a bar). Every error of the\n"
              "manifest and its sources is reported in one run, each at its FILE:LINE, and\n"
              "nothing is written unless there is none.\n",
     .options = "  -o, --output=FILE     write the issue to FILE; - is standard output\n",
     .details = "On success one line on standard error gives the entries, the bytes and the\n"
                "warnings. FILE is replaced whole or not at all: a pack that fails, or is\n"
                "stopped by Ctrl-C, leaves an older FILE as it was.\n",
     .failed = "the manifest or a source has an error, or FILE could not be written"}};

// The 0 stands where other options have a letter: this one has only its long form. The false marks
// a plain flag, asked for with Has and not with Value.
constexpr cli::OptionSpec kListOptions[] = {{"json", 0, false}};
const Subcommand kList{
    "movrakit list",
    kListOptions,
    {.usage = "movrakit list [OPTION]... FILE\n",
     .about = "Show the directory of an ARTICLES.DAT as the reader sees it: the index, kind,\n"
              "title, author, body offset, size and lines of every entry.\n",
     .options = "      --json            print the directory as JSON\n",
     .failed = "FILE could not be read"}};

constexpr cli::OptionSpec kCheckOptions[] = {{"strict", 0, false}};
const Subcommand kCheck{
    "movrakit check",
    kCheckOptions,
    {.usage = "movrakit check [OPTION]... FILE\n"
              "movrakit check [OPTION]... MANIFEST.toml\n",
     .about = "Find everything in an ARTICLES.DAT that the reader would trip on, one finding a\n"
              "line, each saying what the reader does with it. An error is what the reader\n"
              "fails on or shows wrongly; a warning is what it handles gracefully (a countdown\n"
              "place with no entry, an author that runs past the screen's edge). A manifest\n"
              "is packed first, in memory: pack's errors and warnings (each change it makes\n"
              "to a source, at its place) come before the findings of the packed file.\n",
     .options = "      --strict          count warnings as errors\n",
     .failed = "FILE has an error (or, with --strict, a warning), or could not be read"}};

// The table only says which options exist and which carry a value. Which of them exclude or need
// one another is decided in ExtractMain.
constexpr cli::OptionSpec kExtractOptions[] = {{"entry", 0, true},
                                               {"title", 0, true},
                                               {"format", 0, true},
                                               {"all", 0, false},
                                               {"output", 'o', true}};
// The two usage lines match the two paths through ExtractMain: one entry chosen by number or
// title, or every body into a folder.
const Subcommand kExtract{
    "movrakit extract",
    kExtractOptions,
    {.usage = "movrakit extract [OPTION]... FILE (--entry=N | --title=T) [-o OUT]\n"
              "movrakit extract [OPTION]... FILE --all -o DIR\n",
     .about = "Take bodies back out of an ARTICLES.DAT, as the reader loads them.\n",
     .options =
         "      --entry=N         the entry with index N, from 0 (movrakit list shows them)\n"
         "      --title=T         the first entry titled T, case of a-z ignored\n"
         "      --format=F        bin (the rows as stored), ans (ANSI art with a SAUCE\n"
         "                        record), txt (the characters, in UTF-8) or png; by\n"
         "                        default OUT's extension, else bin\n"
         "      --all             every body as DIR/NNN-title.bin, and DIR/issue.toml,\n"
         "                        a manifest that packs back to the same file\n"
         "  -o, --output=OUT      write to OUT (default, or -: standard output)\n",
     .failed = "there is no such entry, its body cannot be taken out in that format, or a file\n"
               "     could not be read or written"}};

// Loads the whole file for the commands that look at bodies. A failure has already been reported
// through Fail when this returns false, so the caller only returns kExitFailed and prints nothing
// more; bytes is then left as it was.
bool ReadIssue(const Subcommand& c, const std::string& path, std::vector<uint8_t>& bytes) {
  std::string error;
  std::optional<std::vector<uint8_t>> read = files::ReadFile(path, error);
  if (!read) {
    Fail(c, error);
    return false;
  }
  bytes = std::move(*read);
  return true;
}

// The one operand a command takes, or a usage error.
const std::string* OneOperand(const Subcommand& c, const cli::ParsedArgs& a, const char* what,
                              int& exitCode) {
  // The pointer leads into the caller's ParsedArgs, so that object has to outlive every use of the
  // operand.
  if (a.operands.size() == 1) return &a.operands[0];
  // With what as "manifest", no operand gives "name the manifest", and the operands a and b give
  // "one manifest at a time, not b too". Only the second operand is named, however many follow.
  exitCode =
      cli::UsageError(c.name, a.operands.empty() ? std::string("name the ") + what
                                                 : std::string("one ") + what + " at a time, not " +
                                                       cli::Printable(a.operands[1]) + " too");
  return nullptr;
}

// Only exactly 1 takes the singular, so 0 gives "0 entries" and 1 gives "1 entry".
std::string Counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Packs entirely in memory first and writes only after the result is known to hold no error, which
// is how a bad manifest leaves an existing output file alone.
int PackMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kPack, args, exitCode);
  if (!a) return exitCode;
  const std::string* manifest = OneOperand(kPack, *a, "manifest", exitCode);
  if (manifest == nullptr) return exitCode;
  const std::string* out = a->Value("output");
  // Unlike extract, pack has no default output: standard output has to be asked for with "-o -".
  if (out == nullptr) return cli::UsageError(kPack.name, "name the file to write with -o FILE");
  std::string error;
  // Asked before packing, so that a standard output that cannot take binary data ends the run
  // before any source is read.
  if (*out == kStandardStream && !StandardOutputTakesBinary(error)) return Fail(kPack, error);

  const kit::PackResult result = kit::PackManifest(*manifest);
  // Messages are printed whether or not the pack succeeded, since a good result can still carry
  // warnings. They go to standard error because standard output may be carrying the issue itself.
  for (const kit::Message& m : result.messages) {
    std::cerr << cli::Printable(kit::FormatMessage(m)) << "\n";
  }
  const int warnings = kit::CountOf(result.messages, kit::Severity::kWarning);
  if (!result.Ok()) {
    const int errors = kit::CountOf(result.messages, kit::Severity::kError);
    // Returning here, ahead of WriteOutput, is what makes "nothing written" true. Two errors give
    // "2 errors; nothing written".
    return Fail(kPack, Counted(errors, "error", "errors") + "; nothing written");
  }
  if (!WriteOutput(*out, result.bytes, true, error)) return Fail(kPack, error);
  // The summary also keeps to standard error, so that "-o -" puts nothing but the issue's bytes on
  // standard output.
  std::cerr << kPack.name << ": wrote "
            << (*out == kStandardStream ? std::string("standard output") : cli::Printable(*out))
            << ": " << Counted(result.entries, "entry", "entries") << ", "
            << Counted(static_cast<long long>(result.bytes.size()), "byte", "bytes") << ", "
            << Counted(warnings, "warning", "warnings") << "\n";
  return cli::kExitOk;
}

// Prints one scan either as a table or as JSON. The format is the only thing the option changes;
// the reading and the warning below are the same for both.
int ListMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kList, args, exitCode);
  if (!a) return exitCode;
  const std::string* file = OneOperand(kList, *a, "data file", exitCode);
  if (file == nullptr) return exitCode;
  // The listing shows the directory only, so nothing past it is read.
  std::string error;
  const std::optional<kit::DirectoryScan> read = kit::ReadDirectory(*file, error);
  if (!read) return Fail(kList, error);
  const kit::DirectoryScan& scan = *read;
  PrintLines(a->Has("json") ? kit::FormatJson(scan) : kit::FormatTable(scan));
  // A truncated directory still gets its listing of the entries before the cut, and the exit code
  // stays kExitOk: judging the file is the work of check, and this only points there.
  if (scan.how == kit::ScanEnd::kShortPiece) {
    Warn(kList, "the directory ends in a truncated record; run movrakit check");
  }
  return cli::kExitOk;
}

int CheckMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kCheck, args, exitCode);
  if (!a) return exitCode;
  const std::string* file = OneOperand(kCheck, *a, "data file", exitCode);
  if (file == nullptr) return exitCode;
  std::vector<uint8_t> bytes;
  std::vector<kit::Message> findings;
  std::string ext = fs::path(*file).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".toml") {
    kit::PackResult packed = kit::PackManifest(*file);
    findings = std::move(packed.messages);
    bytes = std::move(packed.bytes);
    if (kit::HasError(findings)) bytes.clear();  // nothing was packed to check
  } else if (!ReadIssue(kCheck, *file, bytes)) {
    return cli::kExitFailed;
  }
  if (!bytes.empty() || !kit::HasError(findings)) {
    std::vector<kit::Message> more = kit::CheckIssue(bytes);
    findings.insert(findings.end(), more.begin(), more.end());
  }
  if (findings.empty()) {
    std::cout << "no findings\n";
    return cli::kExitOk;
  }
  for (const kit::Message& f : findings) PrintLines(kit::FormatMessage(f));
  const int errors = kit::CountOf(findings, kit::Severity::kError);
  const int warnings = kit::CountOf(findings, kit::Severity::kWarning);
  std::cout << Counted(errors, "error", "errors") << ", "
            << Counted(warnings, "warning", "warnings") << "\n";
  const bool strict = a->Has("strict");
  return errors > 0 || (strict && warnings > 0) ? cli::kExitFailed : cli::kExitOk;
}

// The --all path is finished and left first. The path for a single entry then settles every
// question about the command line before it opens the data file, so a usage error never depends on
// what the file holds.
int ExtractMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kExtract, args, exitCode);
  if (!a) return exitCode;
  const std::string* file = OneOperand(kExtract, *a, "data file", exitCode);
  if (file == nullptr) return exitCode;
  const std::string* out = a->Value("output");
  const std::string* entryArg = a->Value("entry");
  const std::string* titleArg = a->Value("title");
  const std::string* formatArg = a->Value("format");

  // Options that choose or convert a single body are refused here and not ignored, so that nobody
  // takes the folder's contents for a filtered or converted set.
  if (a->Has("all")) {
    if (entryArg || titleArg || formatArg) {
      return cli::UsageError(kExtract.name,
                             "--all takes every body as bin; leave out --entry, --title, --format");
    }
    // Many files are written, so neither a missing output nor standard output will do.
    if (out == nullptr || *out == kStandardStream) {
      return cli::UsageError(kExtract.name, "--all needs a folder to write to: -o DIR");
    }
    bool identical = false;
    std::string error;
    if (!kit::ExtractAll(*file, *out, identical, error)) return Fail(kExtract, error);
    // A repacked file that would differ is only a warning, since the extraction itself has
    // succeeded; the exit code remains kExitOk.
    if (!identical) {
      Warn(kExtract, "packing " + (fs::path(*out) / "issue.toml").string() +
                         " gives a file that differs from " + *file +
                         " (its bodies are placed or sized differently); the entries and what "
                         "the reader shows are the same");
    }
    return cli::kExitOk;
  }

  // The two tests are equal when both options are given and when neither is, so one comparison
  // refuses both cases. Past this point exactly one of the pointers is set.
  if ((entryArg != nullptr) == (titleArg != nullptr)) {
    return cli::UsageError(kExtract.name,
                           "name one entry with --entry N or --title T (or use --all -o DIR)");
  }
  // Starts as bin and is replaced only by a known format, or the function returns, so the optional
  // always holds a value when it is dereferenced below.
  std::optional<kit::BodyFormat> format = kit::BodyFormat::kBin;
  if (formatArg != nullptr) {
    // A name given with --format must be known, while an unknown extension on the output file is
    // quietly passed over.
    format = kit::FormatFromName(*formatArg);
    if (!format) {
      return cli::UsageError(kExtract.name, "unknown format '" + cli::Printable(*formatArg) +
                                                "' (bin, ans, png, txt)");
    }
  } else if (out != nullptr) {
    // The extension comes with its dot: "page.png" gives ".png", and substr(1) leaves "png". The
    // size test skips names with no extension or with a bare dot at the end, and "page.dat" stays
    // bin unless FormatFromName knows "dat".
    const std::string ext = fs::path(*out).extension().string();
    if (ext.size() > 1) {
      if (const auto byExt = kit::FormatFromName(ext.substr(1))) format = byExt;
    }
  }
  // Stays empty when the entry is chosen by title; the lookup below branches on that.
  std::optional<long long> index;
  if (entryArg != nullptr) {
    // The bounds are inclusive, and the upper one is kMaxEntries - 1 because indexes start at 0.
    // This also makes the later cast to int lossless.
    index = cli::ParseInteger(*entryArg, 0, articles::kMaxEntries - 1);
    if (!index) {
      return cli::UsageError(kExtract.name, "--entry needs an entry number from 0 to 254, not '" +
                                                cli::Printable(*entryArg) + "'");
    }
  }
  std::vector<uint8_t> bytes;
  if (!ReadIssue(kExtract, *file, bytes)) return cli::kExitFailed;
  const kit::DirectoryScan scan = kit::ScanDirectory(bytes);
  // Points into scan.entries on success, so scan must stay alive and unchanged while entry is
  // used.
  const kit::ScannedEntry* entry = nullptr;
  if (index) {
    entry = kit::FindEntryByIndex(scan, static_cast<int>(*index));
    if (entry == nullptr) {
      // Asking for entry 5 of a file with three gives "no entry 5: the file has 3 (0 to 2)". The
      // range is left out for an empty directory, where size() - 1 would wrap round to a huge
      // number.
      return Fail(
          kExtract,
          "no entry " + *entryArg + ": the file has " + std::to_string(scan.entries.size()) +
              (scan.entries.empty() ? ""
                                    : " (0 to " + std::to_string(scan.entries.size() - 1) + ")"));
    }
  } else {
    // titleArg cannot be null here: index is empty only when --entry was not given, and then
    // --title was.
    entry = kit::FindEntryByTitle(scan, *titleArg);
    if (entry == nullptr) return Fail(kExtract, "no entry is titled \"" + *titleArg + "\"");
  }
  std::string error;
  const std::span<const uint8_t> body = kit::BodyBytes(bytes, *entry, error);
  // The error text is tested and not the span, because an entry with a body size of 0 rightly
  // yields an empty span without any error.
  if (!error.empty()) return Fail(kExtract, kit::EntryLabel(*entry) + ": " + error);
  std::vector<uint8_t> converted;
  if (!kit::ConvertBody(body, *entry, *format, converted, error)) {
    return Fail(kExtract, kit::EntryLabel(*entry) + ": " + error);
  }
  // Only txt is written as text; ans counts as binary along with bin and png, so its bytes go out
  // unaltered.
  const bool binary = *format != kit::BodyFormat::kTxt;
  if (!WriteOutput(out != nullptr ? *out : std::string(kStandardStream), converted, binary,
                   error)) {
    return Fail(kExtract, error);
  }
  return cli::kExitOk;
}

}  // namespace tools
