#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmora {

namespace {
TShellLauncher& Launcher() {
  static TShellLauncher launcher;
  return launcher;
}

void XdgOpen(const std::string& target) {
  // No shell: the target travels as one argv entry whatever characters it holds.
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(target.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv, environ) == 0) {
    // Some desktops keep xdg-open running as long as the viewer: reap it
    // aside so that the caller never waits for the viewer to close.
    std::thread([pid] {
      int status = 0;
      waitpid(pid, &status, 0);
    }).detach();
  }
  posix_spawn_file_actions_destroy(&actions);
}
} // namespace

void ShellOpen(const std::string& target) {
  try {
    if (Launcher())
      Launcher()(target);
    else
      XdgOpen(target);
  } catch (...) {
  }
}

void SetShellLauncher(TShellLauncher launcher) { Launcher() = std::move(launcher); }

} // namespace velmora
