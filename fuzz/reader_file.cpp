// Fuzz target: the whole reader, headless, on a fuzzed ARTICLES.DAT. The input's first byte
// picks the way through the magazine and the rest is the file: one section visited from the
// main menu (NEWS, an article, a review, a picture or a logo of the countdowns, the item
// chosen by the byte too), its page shown and scrolled, and then either the run stops there
// or it goes back out through the end scroller to the program's end; or, for byte 255, a tour
// of one page of every section, one after another, and out. A single section costs a few
// fades where a tour costs dozens, and every place that reads the file is still reached by
// some first byte.
// Whatever the file holds, a run that ends ends as the reader's failure handling says:
// normally, or with run-time error 100 (a short read) or 203 (a body too big for the heap).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "console/pc/runtime.h"
#include "fuzz/support.h"

namespace {

// The sections a run visits from the main menu.
enum Route : uint8_t { kNews, kArticle, kReview, kPicture, kLogo, kRouteCount };
constexpr uint8_t kWholeTour = 255;

std::string Taps(const char* key, unsigned times) {
  std::string lines;
  for (unsigned i = 0; i < times; ++i) lines += std::string("tap ") + key + "\n";
  return lines;
}

// The main menu's item that leads to a route's section, from 1.
unsigned MainItem(Route route) {
  return route == kLogo ? 4 : route + 1u;
}

// Past the intro into the main menu.
constexpr const char* kIntro = "wait-input\ntap Enter\nwait-input\n";
// A page once shown: scrolled down a line and a screen, then back up.
constexpr const char* kPage = "wait-input\ntap Down\nwait-input\ntap PgDn\nwait-input\ntap PgUp\n";
// Out of a page or a menu.
constexpr const char* kLeave = "wait-input\ntap Esc\n";
// Out of the main menu to the end scroller, out of that, and on until the program ends.
constexpr const char* kEnd = "wait-input\ntap Esc\nwait-input\ntap Esc\nwait-input\n";

// From the main menu, its selection on item `from`, into the page of `item` (from 0) of the
// route's section, shown and scrolled; `menus` is set to the menus between that page and the
// main menu.
std::string ToPage(Route route, unsigned item, unsigned from, int& menus) {
  std::string s = Taps("Down", MainItem(route) - from) + "tap Enter\n";
  menus = 0;
  if (route == kArticle || route == kReview) {
    s += "wait-input\n" + Taps("Down", item) + "tap Enter\n";
    menus = 1;
  } else if (route == kPicture || route == kLogo) {
    // The gallery, then a countdown, which starts on its last place; Right goes to the next
    // lower one. Opening a place the issue lacks leaves the countdown as it is, and the keys
    // after it go back out all the same.
    s += "wait-input\n" + Taps("Down", route == kLogo ? 1 : 0) + "tap Enter\nwait-input\n" +
         Taps("Right", item * 3) + "tap Enter\n";
    menus = 2;
  }
  return s + kPage;
}

// Back from a page to the main menu.
std::string ToMainMenu(int menus) {
  std::string s;
  for (int i = 0; i <= menus; ++i) s += kLeave;
  return s;
}

// The key script for the way `choice` names: the route, which item of a list or which place
// of a countdown is opened, and whether the run goes out to the program's end; or the tour,
// every section's first page in turn and out.
std::string ScriptFor(uint8_t choice) {
  std::string s = kIntro;
  int menus = 0;
  if (choice == kWholeTour) {
    unsigned from = 1;
    for (uint8_t r = 0; r < kRouteCount; ++r) {
      const auto route = static_cast<Route>(r);
      s += ToPage(route, 0, from, menus) + ToMainMenu(menus) + "wait-input\n";
      from = MainItem(route);
    }
    return s + kEnd;
  }
  const auto route = static_cast<Route>(choice % kRouteCount);
  const unsigned item = choice / kRouteCount % 4;
  const bool out = choice / (kRouteCount * 4) % 2 == 1;
  s += ToPage(route, item, 1, menus);
  if (!out) return s;  // the run stops in the page
  return s + ToMainMenu(menus) + kEnd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::WriteScratch("ARTICLES.DAT", std::span<const uint8_t>(data + 1, size - 1));
  const fuzz::ReaderRun run = fuzz::RunReader(fuzz::ScratchDir(), ScriptFor(data[0]));
  const pc::ProgramResult& r = run.result;
  if (!r.ended) return 0;  // the keys ran out before the program ended
  if (r.errorCode == 0) {
    fuzz::Require(r.exitCode == 0, "a run without an error ends with exit code 0");
    fuzz::Require(run.heapUsed == 0, "a normal end gives every block back");
  } else {
    fuzz::Require(r.errorCode == pc::kErrReadPastEnd || r.errorCode == pc::kErrHeapOverflow,
                  "the only errors a regular file can cause are 100 and 203");
    fuzz::Require(r.exitCode == r.errorCode, "the exit code is the error's");
  }
  return 0;
}
