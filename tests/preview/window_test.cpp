// movrakit preview --window on a virtual display: walked to the NEWS page, a save brings a new
// window back on the same page, pixel for pixel, and a stray bar keeps the page up and puts
// its error in the title bar and whole over the bottom of the screen, until it is mended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/issue_builder.h"
#include "tests/window/xdisplay.h"

namespace {

using namespace window_test;

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The reader's window on the display (a visible top-level window named movra) and the
// process it belongs to, the first of a process other than `notPid`; 0 when none comes.
unsigned long ReaderWindow(XDisplay& x, std::string* pid, const std::string& notPid = "") {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    std::stringstream ids(Output("DISPLAY=" + x.Name() +
                                 " xdotool search --onlyvisible --name '^movra' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
      const std::string owner =
          Output("DISPLAY=" + x.Name() + " xdotool getwindowpid " + id + " 2>/dev/null");
      if (!owner.empty() && owner != notPid) {
        *pid = owner;
        return std::stoul(id);
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

std::string Title(XDisplay& x, unsigned long window) {
  return Output("DISPLAY=" + x.Name() + " xdotool getwindowname " + std::to_string(window) +
                " 2>/dev/null");
}

TEST(PreviewWindow, ASaveReopensTheSamePageAndABadOneShowsItsErrorInTheWindow) {
  XDisplay x(1024, 768);
  if (!x.Up()) GTEST_SKIP() << "Xvfb cannot start here";
  if (!Have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing_support::TempDir dir;
  fs::create_directory(dir.path() / "text");
  WriteText(dir.path() / "issue.toml",
            "[[entry]]\ntitle = \"NEWS\"\nauthor = \"vok\"\nkind = \"news\"\n"
            "source = \"text/news.txt\"\n");
  const fs::path news = dir.path() / "text" / "news.txt";
  WriteText(news, "The word of the day is PAPAYA.\n");

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    setenv("DISPLAY", x.Name().c_str(), 1);
    // In the sanitizer build, what the system's libraries keep until the end (D-Bus's state)
    // is not the window's leak, as for the window's own tests.
    setenv(
        "LSAN_OPTIONS",
        (std::string("suppressions=") + MOVRA_LSAN_SUPPRESSIONS + ":print_suppressions=0").c_str(),
        1);
    execl(kKit, kKit, "preview", "--window", "issue.toml", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto ended = [&] {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
  };
  // A usage error would end it at once.
  std::this_thread::sleep_for(200ms);
  if (ended()) {
    FAIL() << "the preview ended at once";
  }
  std::string firstPid, secondPid;
  const unsigned long first = ReaderWindow(x, &firstPid);
  ASSERT_NE(first, 0u);
  x.Focus(first);
  for (int i = 0; i < 2; ++i) {  // the intro to the menu, the menu to NEWS
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x.TapUntilChanged(first, "Return", {x.Grab(first)}, 6));
  }
  std::this_thread::sleep_for(1500ms);  // the page has faded in
  const Picture page = x.Grab(first);

  // Saved again as it was: a new window on the same page.
  WriteText(news, "The word of the day is PAPAYA.\n");
  const unsigned long second = ReaderWindow(x, &secondPid, firstPid);
  ASSERT_NE(second, 0u);
  bool same = false;
  x.GrabUntil(
      second, [&](const Picture& p) { return p == page; }, 5s, same);
  EXPECT_TRUE(same) << "the restarted window shows the page it showed";

  WriteText(news, "The word of the day is |QUINCE.\n");
  const auto until = std::chrono::steady_clock::now() + 8s;
  std::string title;
  while (std::chrono::steady_clock::now() < until &&
         (title = Title(x, second)).find("news.txt:1:") == std::string::npos) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(title.find("news.txt:1:"), std::string::npos) << title;
  // The whole error is drawn over the bottom rows of the screen, white on red, and the page
  // stays above it.
  const auto noted = [&](const Picture& p) {
    if (p.width != page.width || p.height != page.height) return false;
    int red = 0;
    for (int xx = 0; xx < p.width; ++xx) red += p.At(xx, p.height - 2) == 0xAA0000;
    return red > p.width / 2;
  };
  bool shown = false;
  const Picture withNote = x.GrabUntil(second, noted, 5s, shown);
  EXPECT_TRUE(shown) << "no note over the screen";
  if (const char* keep = std::getenv("MOVRA_KEEP_PICTURES")) {
    WritePicture(withNote, fs::path(keep) / "preview-window-error.png");
  }
  bool pageAbove = withNote.width == page.width && withNote.height == page.height;
  for (int y = 0; pageAbove && y < page.height / 2; ++y) {
    for (int xx = 0; xx < page.width; ++xx)
      pageAbove = pageAbove && withNote.At(xx, y) == page.At(xx, y);
  }
  EXPECT_TRUE(pageAbove) << "the last good page stays above the note";

  // Mended: the note goes, and the page is whole again.
  WriteText(news, "The word of the day is PAPAYA.\n");
  std::string thirdPid;
  const unsigned long third = ReaderWindow(x, &thirdPid, secondPid);
  ASSERT_NE(third, 0u);
  x.GrabUntil(
      third, [&](const Picture& p) { return p == page; }, 5s, same);
  EXPECT_TRUE(same) << "the mended page shows whole, without the note";

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

}  // namespace
