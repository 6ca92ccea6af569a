// Running movrakit for the expected pictures.
#include "tests/window/replayed.h"

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "tests/media/cli.h"

namespace window_test {

namespace {

using media_test::Quote;
using media_test::Slurp;

// Runs a command; its exit code.
int Run(const std::string& command) {
  // A status without an exit code, such as a shell ended by a signal, gives -1, which no real exit
  // code (0 to 255) can equal.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Picture ReadPicture(const fs::path& path) {
  // A failed read gives the empty 0x0 picture, which WaitToShow refuses to compare with.
  media_test::Png png = media_test::ReadPng(path);
  return png.ok ? Picture{png.width, png.height, std::move(png.rgb)} : Picture{};
}

Replayed::Replayed(const fs::path& issueDir, const fs::path& outDir, const std::string& script)
    : out_(outDir) {
  fs::create_directories(outDir);
  const fs::path keys = outDir / "script.keys";
  // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
  // closed before replay opens it.
  std::ofstream(keys) << script;
  const int code = Run(std::string(kKit) + " replay --dir " + Quote(issueDir.string()) + " --out " +
                       Quote(outDir.string()) + " " + Quote(keys.string()) + " > " +
                       Quote((outDir / "replay.out").string()) + " 2>&1");
  // Whatever the program's own exit code (or 124 when the script stops while it still runs),
  // the dumps are what counts; 2 is replay's own failure.
  ok_ = code >= 0 && code != 2;
  if (!ok_)
    error_ =
        "movrakit replay exited with " + std::to_string(code) + ": " + Slurp(outDir / "replay.out");
}

bool Replayed::Has(const std::string& dump) const {
  return fs::exists(out_ / (dump + ".json"));
}

nlohmann::json Replayed::Dump(const std::string& dump) const {
  // The last argument turns exceptions off: text that is not JSON gives a discarded value instead
  // of a throw.
  return nlohmann::json::parse(Slurp(out_ / (dump + ".json")), nullptr, false);
}

Picture Replayed::Render(const fs::path& json, const fs::path& png, bool aspect) {
  const int code = Run(std::string(kKit) + " render --dump " + Quote(json.string()) + " -o " +
                       Quote(png.string()) + (aspect ? " --aspect" : "") + " > /dev/null 2>&1");
  return code == 0 ? ReadPicture(png) : Picture{};
}

Picture Replayed::Frame(const std::string& dump, bool aspect) {
  const std::string key = dump + (aspect ? "@aspect" : "");
  if (const auto it = drawn_.find(key); it != drawn_.end()) return it->second;
  Picture p = Render(out_ / (dump + ".json"), out_ / (key + ".png"), aspect);
  // A failed render is kept too, so asking again returns the same empty picture without another
  // run.
  drawn_[key] = p;
  return p;
}

Picture Replayed::FrameIn(const std::string& dump, int64_t frame) {
  const std::string key = dump + "@" + std::to_string(frame);
  if (const auto it = drawn_.find(key); it != drawn_.end()) return it->second;
  nlohmann::json d = Dump(dump);
  d["displayFrame"] = frame;
  const fs::path json = out_ / (key + ".json");
  std::ofstream(json) << d.dump();
  Picture p = Render(json, out_ / (key + ".png"), false);
  drawn_[key] = p;
  return p;
}

}  // namespace window_test
