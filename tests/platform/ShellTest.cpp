#include "platform/Shell.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Puts a stand-in xdg-open first on PATH for the length of a test.
class FakeLauncher {
public:
  explicit FakeLauncher(const std::string& script) {
    FDir = fs::temp_directory_path() / ("shelltest-" + std::to_string(::getpid()) + "-" + std::to_string(++FCount));
    fs::create_directories(FDir);
    if (!script.empty()) {
      const fs::path prog = FDir / "xdg-open";
      std::ofstream(prog) << "#!/bin/sh\n" << script << "\n";
      fs::permissions(prog, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    FOldPath = path ? path : "";
    // Without a script, PATH holds nothing that could start a viewer.
    ::setenv("PATH", (script.empty() ? FDir.string() : FDir.string() + ":" + FOldPath).c_str(), 1);
  }
  ~FakeLauncher() {
    ::setenv("PATH", FOldPath.c_str(), 1);
    fs::remove_all(FDir);
  }
  fs::path Dir() const { return FDir; }

private:
  fs::path FDir;
  std::string FOldPath;
  static inline int FCount = 0;
};

bool Outcome(const std::string& target) {
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  ShellOpen(target, [promise](bool started) { promise->set_value(started); });
  EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  return future.get();
}

TEST(ShellTest, ReportsWhetherTheViewerStarted) {
  {
    FakeLauncher ok("echo \"$1\" > \"$(dirname \"$0\")/target\"; exit 0");
    EXPECT_TRUE(Outcome("/some where/album's.pdf"));
    std::string target;
    std::getline(std::ifstream(ok.Dir() / "target"), target);
    EXPECT_EQ(target, "/some where/album's.pdf"); // one argument, no shell in between
  }
  {
    FakeLauncher noViewer("exit 3"); // xdg-open's "no tool for this file"
    EXPECT_FALSE(Outcome("album.pdf"));
  }
  {
    FakeLauncher missing("");
    EXPECT_FALSE(Outcome("album.pdf"));
    ShellOpen("album.pdf"); // without a listener nothing happens at all
  }
}

TEST(ShellTest, AReplacedLauncherReportsAtOnce) {
  std::vector<std::string> seen;
  SetShellLauncher([&](const std::string& target) { seen.push_back(target); });
  bool started = false;
  ShellOpen("a.pdf", [&](bool ok) { started = ok; });
  EXPECT_TRUE(started);
  SetShellLauncher([](const std::string&) { throw std::runtime_error("no viewer"); });
  started = true;
  ShellOpen("b.pdf", [&](bool ok) { started = ok; });
  EXPECT_FALSE(started);
  ShellOpen("c.pdf"); // the failure stays inside
  SetShellLauncher(nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{"a.pdf"});
}

} // namespace
} // namespace velmora
