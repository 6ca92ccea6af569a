// movrakit publish. The issue is taken from a folder, a data file or a manifest (packed
// first), checked as `movrakit check` checks it, and written with the built web page into the
// site's folder. Every file is written beside its final name and renamed into place, so a
// failed publish leaves an earlier site as it was, file by file.
#include "tools/publish.h"

#include <array>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/options.h"
#include "cli/reader.h"
#include "tools/files.h"
#include "tools/kit/check.h"
#include "tools/kit/pack.h"
#include "tools/write.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "movrakit publish";

// The files of the built web page, copied as they are.
constexpr std::array<const char*, 3> kPageFiles = {"index.html", "movra.js", "movra.wasm"};

constexpr cli::OptionSpec kOptions[] = {
    {"output", 'o', true},
    {"force", 'f', false},
    {"page", 0, true},
};

constexpr const char* kHelp =
    "Usage: movrakit publish ISSUE -o SITE [--force]\n"
    "Writes a folder ready for any static web server: the web page that reads the issue\n"
    "(index.html, movra.js, movra.wasm) and the issue beside it as ARTICLES.DAT.\n"
    "\n"
    "ISSUE is a folder holding ARTICLES.DAT, an issue's data file under any name, or a\n"
    "manifest (.toml), which is packed first. An issue in which movrakit check finds an\n"
    "error is not published.\n"
    "\n"
    "Options:\n"
    "  -o, --output SITE  the folder to write (made if it is not there)\n"
    "  -f, --force        publish even an issue with errors\n"
    "      --page DIR     the built web page to copy (default: the one installed with\n"
    "                     movrakit, or the one its build made)\n"
    "  -h, --help         show this help and exit\n"
    "\n"
    "Try the site with: python3 -m http.server -d SITE\n";

// Where the web page is, found from where movrakit itself is: installed, it is in
// share/movra/web beside bin/; in a build folder, web/ beside tools/. Nothing of the folder it
// was built in is kept in the program.
fs::path DefaultPageDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "web";
  const fs::path prefix = self.parent_path().parent_path();
  for (const fs::path& candidate : {prefix / "share" / "movra" / "web", prefix / "web"}) {
    if (fs::is_regular_file(candidate / kPageFiles[0], ec)) return candidate;
  }
  return prefix / "share" / "movra" / "web";
}

int Failed(const std::string& message) {
  std::cerr << kCommand << ": " << message << "\n";
  return cli::kExitFailed;
}

std::string Shown(const fs::path& path) {
  return cli::Printable(path.string());
}

bool IsManifest(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".toml";
}

// The issue's bytes from a folder, a data file or a manifest; `name` is how messages call it.
std::optional<std::vector<uint8_t>> ReadIssue(const fs::path& operand, std::string& name,
                                              std::string& error) {
  std::error_code ec;
  if (fs::is_regular_file(operand, ec) && IsManifest(operand)) {
    name = Shown(operand);
    const kit::PackResult packed = kit::PackManifest(operand);
    for (const kit::Message& m : packed.messages) std::cerr << kit::FormatMessage(m) << "\n";
    if (!packed.Ok()) {
      const int errors = kit::CountOf(packed.messages, kit::Severity::kError);
      error = name + " could not be packed (" + std::to_string(errors) +
              (errors == 1 ? " error" : " errors") + "); nothing written";
      return std::nullopt;
    }
    return packed.bytes;
  }
  const std::optional<cli::IssueLocation> location = cli::LocateIssue(operand, error);
  if (!location) return std::nullopt;
  const std::optional<fs::path> file = cli::FindIssueFile(*location, error);
  if (!file) return std::nullopt;
  name = Shown(*file);
  return files::ReadFile(*file, error);
}

}  // namespace

int PublishMain(const std::vector<std::string>& args) {
  std::string error;
  const std::optional<cli::ParsedArgs> parsed = cli::Parse(args, kOptions, error);
  if (!parsed) return cli::UsageError(kCommand, error);
  if (parsed->help) {
    std::cout << kHelp;
    return cli::kExitOk;
  }
  const std::string* output = parsed->Value("output");
  if (parsed->operands.size() != 1 || output == nullptr) {
    return cli::UsageError(kCommand, parsed->operands.size() > 1
                                         ? "one issue at a time"
                                         : "name the issue and the site: ISSUE -o SITE");
  }
  const fs::path site = *output;
  const fs::path page =
      parsed->Value("page") ? fs::path(*parsed->Value("page")) : DefaultPageDir();

  std::string name;
  const std::optional<std::vector<uint8_t>> issue = ReadIssue(parsed->operands[0], name, error);
  if (!issue) return Failed(error);

  std::vector<kit::Message> findings = kit::CheckIssue(*issue);
  for (kit::Message& f : findings) {
    if (f.place.empty()) f.place = name;
    std::cerr << kit::FormatMessage(f) << "\n";
  }
  const int errors = kit::CountOf(findings, kit::Severity::kError);
  if (errors > 0 && !parsed->Has("force")) {
    return Failed(name + " has " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                  " that the reader would trip on; not published (--force publishes it anyway)");
  }

  for (const char* file : kPageFiles) {
    std::error_code ec;
    if (!fs::is_regular_file(page / file, ec)) {
      return Failed("the web page is not built: no " + Shown(page / file) +
                    " (build the movra_web target, which needs emscripten: "
                    "scripts/install-deps installs it)");
    }
  }
  std::error_code ec;
  fs::create_directories(site, ec);
  if (!fs::is_directory(site, ec)) return Failed(Shown(site) + " is not a folder that can be made");
  for (const char* file : kPageFiles) {
    const std::optional<std::vector<uint8_t>> bytes = files::ReadFile(page / file, error);
    if (!bytes || !files::WriteFileAtomically(site / file, *bytes, error)) return Failed(error);
  }
  if (!files::WriteFileAtomically(site / cli::kIssueFileName, *issue, error)) return Failed(error);
  std::cout << "published " << name << " to " << Shown(site) << ": index.html, movra.js, "
            << "movra.wasm and " << cli::kIssueFileName << " (" << issue->size()
            << " bytes)\ntry it with: python3 -m http.server -d " << Shown(site) << "\n";
  return cli::kExitOk;
}

}  // namespace tools
