// The link to the screen where a key log ends, for the page's link benchmark
// (bench/web_link.mjs): the log played into the real-time core as the page plays a link, on a
// clock of the program's own, and the link taken where it stands at the log's end.
//
//   movra_walk_link ISSUE < KEYLOG
#include <iostream>
#include <iterator>
#include <string>

#include "hosts/realtime/link.h"
#include "shell/program.h"
#include "tests/realtime/fake_platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: movra_walk_link ISSUE < KEYLOG\n";
    return 2;
  }
  const std::filesystem::path issue = argv[1];
  std::string error;
  const std::optional<realtime::IssueStamp> stamp = realtime::StampOfFile(issue, error);
  if (!stamp) {
    std::cerr << issue << ": " << error << "\n";
    return 1;
  }
  const std::string log(std::istreambuf_iterator<char>(std::cin), {});
  realtime_testing::FakePlatform platform;
  realtime::Core core(platform);
  core.Begin();
  if (!core.FastForward(log, error, true)) {
    std::cerr << "the key log: " << error << "\n";
    return 1;
  }
  std::string link;
  platform.onPoll = [&](realtime::Core& c, pc::Machine& m) {
    if (c.FastForwarding()) return;
    link = realtime::ScreenLink(c, m, *stamp);
    throw pc::HostStop{0};
  };
  // A menu that waits for ever sleeps until an event: one far off wakes it for the look.
  platform.At(realtime_testing::FakePlatform::kStart + 3'600'000'000'000, [](realtime::Core&) {});
  pc::MachineSettings settings;
  settings.dir = issue.parent_path();
  settings.servedFiles.push_back({"ARTICLES.DAT", issue});
  pc::Machine machine(core, settings);
  machine.Run(shell::ProgramEntry);
  if (link.empty()) {
    std::cerr << "the program ended before the key log did\n";
    return 1;
  }
  std::cout << link << "\n";
  return 0;
}
