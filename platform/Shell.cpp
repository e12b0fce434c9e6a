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

void XdgOpen(const std::string& target, TShellResult onResult) {
  // No shell: the target travels as one argv entry whatever characters it holds.
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(target.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) {
    if (onResult) onResult(false);
    return;
  }
  // Some desktops keep xdg-open running as long as the viewer: reap it
  // aside so that the caller never waits for the viewer to close.
  std::thread([pid, onResult = std::move(onResult)] {
    int status = 0;
    const bool reaped = waitpid(pid, &status, 0) == pid;
    if (onResult) onResult(reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }).detach();
}
} // namespace

void ShellOpen(const std::string& target) { ShellOpen(target, nullptr); }

void ShellOpen(const std::string& target, TShellResult onResult) {
  bool started = false;
  try {
    if (!Launcher()) {
      XdgOpen(target, std::move(onResult));
      return;
    }
    Launcher()(target);
    started = true;
  } catch (...) {
  }
  if (onResult) onResult(started);
}

void SetShellLauncher(TShellLauncher launcher) { Launcher() = std::move(launcher); }

} // namespace velmora
