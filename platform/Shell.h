#pragma once
// Opening a document with the desktop's associated program.
#include <functional>
#include <string>

namespace velmora {

using TShellLauncher = std::function<void(const std::string& target)>;

// Asks the desktop to open target (a file or a URL). Failures are ignored:
// a missing launcher must never turn a finished job into an error.
void ShellOpen(const std::string& target);
// Tells whether the desktop's viewer could be started.
using TShellResult = std::function<void(bool started)>;
// Like ShellOpen, and calls onResult exactly once: false when the launcher
// is missing, fails to start or ends with an error. The call comes from
// another thread (once the launcher has finished) for the default launcher,
// at once for a replaced one, whose throwing counts as a failure.
void ShellOpen(const std::string& target, TShellResult onResult);
// Replaces the launcher (tests record calls instead of starting a viewer);
// an empty function restores the default, xdg-open.
void SetShellLauncher(TShellLauncher launcher);

} // namespace velmora
