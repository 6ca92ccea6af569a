// movra in a web page: the functions the page calls. The page runs the magazine with
// movra_run, which returns when the program ends (or is stopped for another issue); in the
// meantime the program sleeps at each of its waits and the page's handlers call the rest.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "articles/articles.h"
#include "cli/reader.h"
#include "console/pc/hardware.h"
#include "console/pc/machine.h"
#include "console/pc/runtime.h"
#include "hosts/realtime/closing.h"
#include "hosts/realtime/link.h"
#include "hosts/web/keymap.h"
#include "hosts/web/page_host.h"
#include "hosts/web/speech.h"
#include "script/screen.h"
#include "shell/program.h"
#include "tools/kit/directory.h"

namespace {

// Where the page puts the issue it reads: DOS's current directory for the program.
constexpr const char* kIssueDir = "/issue";

web::PageHost g_host;
pc::ProgramResult g_result;
std::string g_closing;
std::string g_keyLog;
std::string g_playing;  // a key log to play into the next run, to its last key
// or a link's, to its end
std::vector<realtime::LoggedKey> g_linkKeys;
pc::Ticks g_linkEnd = 0;
std::string g_link;
std::string g_refusal;
std::string g_following;  // the link the run is being played to
std::string g_notAnIssue;

// The issue's stamp, for the links: worked out once for each file the page puts in place
// (a large issue takes a while to add up), and again when another comes.
struct StampedFile {
  ino_t inode = 0;
  off_t size = -1;
  time_t changed = 0;
  realtime::IssueStamp stamp;
};
StampedFile g_stamped;

std::optional<realtime::IssueStamp> IssueStampNow() {
  const std::filesystem::path path = pc::HostFileFor(kIssueDir, cli::kIssueFileName);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  if (st.st_ino == g_stamped.inode && st.st_size == g_stamped.size &&
      st.st_mtime == g_stamped.changed) {
    return g_stamped.stamp;
  }
  std::string error;
  const std::optional<realtime::IssueStamp> stamp = realtime::StampOfFile(path, error);
  if (!stamp) return std::nullopt;
  g_stamped = StampedFile{st.st_ino, st.st_size, st.st_mtime, *stamp};
  return stamp;
}

using Cells = std::array<uint8_t, pc::kTextScreenBytes>;
pc::Machine* g_machine = nullptr;  // the running program's
Cells g_ended{};                   // the screen a run ended with
Cells g_said{};                    // the screen the page last spoke of
std::string g_text;
std::string g_saying;

// The screen's 25 rows of cells: the running machine's, or the last run's.
const uint8_t* ScreenCells() {
  return g_machine != nullptr ? g_machine->Text() : g_ended.data();
}

// While a run is going the page reads its machine's screen; once it is over, the screen it
// ended with, which the page keeps showing.
class Running {
 public:
  explicit Running(pc::Machine& machine) { g_machine = &machine; }
  ~Running() {
    std::copy_n(g_machine->Text(), g_ended.size(), g_ended.begin());
    g_machine = nullptr;
  }
};

}  // namespace

extern "C" {

// Runs the magazine on the issue in /issue. Returns its exit code, or -1 when the page
// stopped it.
EMSCRIPTEN_KEEPALIVE int movra_run() {
  g_host.Begin();
  g_closing.clear();
  if (!g_playing.empty()) {
    std::string error;
    if (!g_host.Core().FastForward(g_playing, error))
      emscripten_log(EM_LOG_WARN, "%s", error.c_str());
    g_playing.clear();
  } else if (!g_following.empty()) {
    g_host.Core().FastForward(std::move(g_linkKeys), g_linkEnd);
  }
  g_linkKeys = {};
  g_linkEnd = 0;
  pc::MachineSettings settings;
  settings.dir = kIssueDir;
  pc::Machine machine(g_host.Core(), settings);
  g_said.fill(0);
  const Running running(machine);
  g_result = machine.Run(shell::ProgramEntry);
  if (!g_result.ended) return -1;
  g_host.Finish(machine);
  g_closing = realtime::ClosingRows(machine, realtime::ClosingStyle::kText);
  return g_result.exitCode;
}

// Stops the running program at its next wait, without its exit procedure.
EMSCRIPTEN_KEEPALIVE void movra_stop() {
  g_host.RequestStop();
}

// A key event of the page, with the modifiers held. Returns 1 when the key is the machine's
// (one of the PC's keys, or Ctrl+C, its Ctrl-Break, as in the window and the terminal), which
// the page then keeps from the browser; 2 for Alt+Enter, the reader's full screen, which the
// page keeps too and acts on; 0 for a key that is not the machine's (F11, the browser's full
// screen).
EMSCRIPTEN_KEEPALIVE int movra_key(const char* code, int down, int shift, int ctrl, int alt,
                                   int numLock) {
  const pc::KeyMods mods{
      .shift = shift != 0, .ctrl = ctrl != 0, .alt = alt != 0, .numLock = numLock != 0};
  switch (web::HostKeyFor(code, mods)) {
    case realtime::HostKey::kBreak:
      if (down != 0) g_host.Core().Break();
      return 1;
    case realtime::HostKey::kFullScreen:
      // F11 is the browser's own full screen; Alt+Enter the reader's, as in the window.
      return std::string_view(code) == "F11" ? 0 : 2;
    case realtime::HostKey::kNone:
      break;
  }
  const std::optional<pc::KeyStroke> key = web::KeyForCode(code, mods);
  if (!key) return 0;
  if (down != 0) {
    g_host.Core().Press(*key);
  } else {
    g_host.Core().Release(key->scan);
  }
  return 1;
}

// The page lost the keyboard: every key still down goes up.
EMSCRIPTEN_KEEPALIVE void movra_release_all() {
  g_host.Core().ReleaseAll();
}

// The latest frame's 720 x 400 RGBA pixels.
EMSCRIPTEN_KEEPALIVE const uint8_t* movra_pixels() {
  return g_host.Pixels();
}

// The run's key log so far (or of the run that ended), in the key-script form that
// `movrakit replay` reads.
EMSCRIPTEN_KEEPALIVE const char* movra_key_log() {
  g_keyLog = g_host.Core().KeyLog(g_result.ended);
  return g_keyLog.c_str();
}

// A key log for the next run to start from: it plays at once, showing nothing, to its last
// key, and the run goes on live from the state it reaches.
EMSCRIPTEN_KEEPALIVE void movra_play_key_log(const char* script) {
  g_playing = script;
  g_following.clear();
}

// The link to the screen the running program shows (realtime::ScreenLink), safe in an
// address's fragment (while the run is on its way to a link's screen, that link); "" when no
// run is in progress, the issue cannot be read or the run names more than a link may.
EMSCRIPTEN_KEEPALIVE const char* movra_screen_link() {
  g_link.clear();
  // On its way to a link's screen, in slices, the run names that screen.
  if (g_machine != nullptr && g_host.Core().FastForwarding() && !g_following.empty()) {
    return g_following.c_str();
  }
  const std::optional<realtime::IssueStamp> stamp = IssueStampNow();
  if (g_machine != nullptr && stamp) {
    g_link = realtime::ScreenLink(g_host.Core(), *g_machine, *stamp);
  }
  return g_link.c_str();
}

// The next run starts where `link` (a screen link, without the '#') stands, reached at once
// by fast-forward, over the issue now in place. Returns "" when it will (and for an empty
// link, which starts at the beginning), else the reason in words for a reader, and the next
// run starts at the beginning.
EMSCRIPTEN_KEEPALIVE const char* movra_start_from_link(const char* link) {
  g_playing.clear();
  g_linkKeys = {};
  g_linkEnd = 0;
  g_refusal.clear();
  g_following.clear();
  if (link == nullptr || *link == '\0') return g_refusal.c_str();
  const std::optional<realtime::IssueStamp> stamp = IssueStampNow();
  if (!stamp) {
    g_refusal = "the issue could not be read to check the link against it";
    return g_refusal.c_str();
  }
  realtime::FollowedLink followed = realtime::FollowLink(link, *stamp, false);
  if (followed.refusal != realtime::LinkRefusal::kNone) {
    g_refusal = realtime::RefusalText(followed.refusal);
    return g_refusal.c_str();
  }
  g_linkKeys = std::move(followed.keys);
  g_linkEnd = followed.end;
  g_following = link;
  return g_refusal.c_str();
}

// The largest issue the reader takes, in bytes: a transfer past it is given up.
EMSCRIPTEN_KEEPALIVE double movra_largest_issue() {
  return static_cast<double>(articles::kMaxIssueSize);
}

// The longest link the reader follows, in characters: a longer one is refused before it is
// copied in.
EMSCRIPTEN_KEEPALIVE double movra_longest_link() {
  return static_cast<double>(realtime::kMaxLinkChars);
}

// Why a file of `size` bytes that begins with the `length` bytes at `head` (its first record,
// or all of it when it is shorter) is no issue at all, in movrakit check's words; "" when the
// reader finds an entry in it.
EMSCRIPTEN_KEEPALIVE const char* movra_not_an_issue(const uint8_t* head, int length, double size) {
  g_notAnIssue =
      kit::NoIssueIn(std::span<const uint8_t>(head, static_cast<size_t>(std::max(length, 0))),
                     static_cast<uint64_t>(size));
  return g_notAnIssue.c_str();
}

// After the end: the run-time error's number (0 for none) and the closing rows as UTF-8.
EMSCRIPTEN_KEEPALIVE int movra_error_code() {
  return g_result.errorCode;
}
EMSCRIPTEN_KEEPALIVE const char* movra_closing_text() {
  return g_closing.c_str();
}

// The screen's 25 rows as UTF-8, code page 437 shown as Unicode, each row's 80 characters
// (character 0 as a blank), one row a line.
EMSCRIPTEN_KEEPALIVE const char* movra_screen_text() {
  g_text.clear();
  for (const std::string& row : script::ScreenText(ScreenCells())) {
    if (!g_text.empty()) g_text += '\n';
    g_text += row;
  }
  return g_text.c_str();
}

// 1 while the program asks for input: it waits for a key, or reads the keyboard every frame.
EMSCRIPTEN_KEEPALIVE int movra_asking() {
  return g_machine != nullptr && g_host.Asking() ? 1 : 0;
}

// What the page says of the screen now that it stands still, since what it said last (""
// for nothing new); the screen is then the one it spoke of.
EMSCRIPTEN_KEEPALIVE const char* movra_screen_said() {
  const uint8_t* now = ScreenCells();
  g_saying = web::WhatToSay(web::Screen(g_said.data(), g_said.size()),
                            web::Screen(now, pc::kTextScreenBytes));
  std::copy_n(now, g_said.size(), g_said.begin());
  return g_saying.c_str();
}

}  // extern "C"
