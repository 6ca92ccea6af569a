// The shared command line of the readers. A folder operand becomes DOS's current folder; a
// file operand is served under the name the program opens, so the program itself never
// learns that its issue had another name.
#include "cli/reader.h"

#include <sys/stat.h>

#include <cstdio>
#include <iostream>

#include "console/pc/runtime.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Paths reach a message only through here or ShownFolder, which ends here too, so a newline in a
// folder's name prints as \n instead of breaking the line.
std::string Shown(const fs::path& path) {
  return Printable(path.string());
}

// A folder as a reader would type it to get back there: absolute, without "." or "..".
std::string ShownFolder(const fs::path& dir) {
  std::error_code ec;
  fs::path full = fs::absolute(dir, ec).lexically_normal();
  // Normalising "." in /home/u gives "/home/u/", whose file name is empty; taking the parent drops
  // that last slash. The root has no file name either, and the last test leaves it as "/".
  if (!full.has_filename() && full.has_parent_path() && full != full.root_path()) {
    full = full.parent_path();
  }
  return Shown(full);
}

}  // namespace

std::string VersionText(const char* program) {
  return std::string(program) + " " + MOVRA_VERSION +
         "\nmovra issue number 2, an electronic magazine for 80x25 colour text mode.\n";
}

std::string ReaderHelp(const ReaderCommand& c) {
  std::string h;
  h += std::string("Usage: ") + c.program + " [OPTION]... [DIR | FILE]\n";
  h += c.summary;
  // The summary brings no newline of its own, so this text supplies it; the reader's other help
  // strings must end their own lines.
  h += "\n\nWith no operand the issue is ARTICLES.DAT in the current folder. DIR is a folder\n"
       "that holds an issue's ARTICLES.DAT; FILE is an issue's data file under any name.\n"
       "\nOptions:\n";
  h += c.optionsHelp;
  h += "  -h, --help        show this help and exit\n"
       "  -V, --version     show the version and exit\n"
       "\nKeys:\n"
       "  menus             the arrows move the highlight (it wraps round), Enter\n"
       "                    chooses, Esc goes back\n"
       "  countdown lists   the places run right to left: Right goes towards \"ONE!\"\n"
       "  pages, pictures   Up, Down, PgUp, PgDn scroll while held; Enter or Esc leave\n"
       "  Ctrl-C            the machine's Ctrl-Break: the issue ends at its next text\n"
       "                    output (a wipe, or the end), with exit status 255\n";
  h += c.keysHelp;
  h += "\nExit status:\n";
  h += c.exitOkHelp;
  h += "  1      the reader could not start, or could not go on (the message says\n"
       "         why: no display, no font, no issue, the display gone)\n"
       "  2      the command line was wrong\n";
  // The reader's own codes go between 2 and 255, which keeps the list in numeric order.
  h += c.exitHelp;
  h += "  255    ended by Ctrl-Break\n"
       "  N      the program stopped on run-time error N (its report is printed\n"
       "         under the closing line)\n"
       "  128+N  ended by signal N\n";
  return h;
}

std::optional<IssueLocation> LocateIssue(const fs::path& operand, std::string& why) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is taken as a folder and a link to a data
  // file as that file.
  if (stat(operand.c_str(), &st) != 0) {
    why = Shown(operand) + ": no such folder or file";
    return std::nullopt;
  }
  IssueLocation issue;
  if (S_ISDIR(st.st_mode)) {
    issue.dir = operand;
  } else if (S_ISREG(st.st_mode)) {
    issue.file = operand;
    // A bare "NEWS.DAT" has an empty parent path, so the current folder is named outright;
    // "old/NEWS.DAT" gives the folder "old".
    issue.dir = operand.has_parent_path() ? operand.parent_path() : fs::path(".");
  } else {
    why = Shown(operand) + " is not a regular file or a folder";
    return std::nullopt;
  }
  return issue;
}

int ParseReaderArgs(const ReaderCommand& command, int argc, char** argv, ReaderArgs& out) {
  std::vector<OptionSpec> specs(command.options.begin(), command.options.end());
  specs.push_back({"version", 'V', false});
  std::string error;
  // With argc 0 there is no program name to step over, and both ends of the range meet in an empty
  // list.
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::optional<ParsedArgs> parsed = Parse(words, specs, error);
  if (!parsed) return UsageError(command.program, error);
  // Help is looked at before the version, and both before the operands are counted, so "--help a
  // b" still prints the help. A parse error comes before either.
  if (parsed->help) {
    std::cout << ReaderHelp(command);
    return kExitOk;
  }
  if (parsed->Has("version")) {
    std::cout << VersionText(command.program);
    return kExitOk;
  }
  if (parsed->operands.size() > 1) {
    return UsageError(command.program, "one issue at a time: name one folder or file");
  }
  // Without an operand this reset is what chooses the issue: the folder "." and no file.
  out = {};
  if (!parsed->operands.empty()) {
    std::string why;
    std::optional<IssueLocation> issue = LocateIssue(parsed->operands.front(), why);
    if (!issue) {
      std::fprintf(stderr, "%s: %s\n", command.program, why.c_str());
      return kExitFailed;
    }
    out.issue = std::move(*issue);
  }
  // Moved only now, because the operand was still being read from it above.
  out.parsed = std::move(*parsed);
  return -1;
}

void ServeIssue(const IssueLocation& issue, pc::MachineSettings& settings) {
  settings.dir = issue.dir;
  // With no file given nothing is served under the name, and the folder alone decides what the
  // program finds.
  if (!issue.file.empty()) settings.servedFiles.push_back({kIssueFileName, issue.file});
}

std::optional<fs::path> FindIssueFile(const IssueLocation& issue, std::string& why) {
  const fs::path path =
      issue.file.empty() ? pc::HostFileFor(issue.dir, kIssueFileName) : issue.file;
  std::error_code ec;
  if (fs::is_regular_file(fs::status(path, ec))) return path;
  // The check above follows links and this one does not, so a link that points nowhere is reported
  // as not a regular file rather than as missing.
  if (fs::exists(fs::symlink_status(path, ec))) {
    why = Shown(path) + " is not a regular file";
  } else {
    why = "no " + std::string(kIssueFileName) + " in " + ShownFolder(issue.dir);
  }
  return std::nullopt;
}

bool IssuePresent(const IssueLocation& issue, std::string& why) {
  return FindIssueFile(issue, why).has_value();
}

std::string PointAtIssue(const char* program) {
  const std::string p = program;
  return "start " + p + " in the folder of an issue, or name it: " + p + " DIR or " + p + " FILE";
}

std::string MissingIssueNote(const char* program, const IssueLocation& issue,
                             const pc::ProgramResult& result) {
  if (!result.ended || result.errorCode != 0) return {};
  for (const pc::RefusedOpen& r : result.refusedOpens) {
    std::string name = r.dosName;
    for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (name != kIssueFileName) continue;
    const std::string what =
        r.notRegular ? Shown(r.path) + " is not a regular file"
                     : "no " + std::string(kIssueFileName) + " in " + ShownFolder(issue.dir);
    return std::string(program) + ": " + what + "; " + PointAtIssue(program) + "\n";
  }
  return {};
}

}  // namespace cli
