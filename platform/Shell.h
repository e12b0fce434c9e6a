#pragma once
// Opening a document with the desktop's associated program.
#include <functional>
#include <string>

namespace velmora {

using TShellLauncher = std::function<void(const std::string& target)>;

// Asks the desktop to open target (a file or a URL). Failures are ignored:
// a missing launcher must never turn a finished job into an error.
void ShellOpen(const std::string& target);
// Replaces the launcher (tests record calls instead of starting a viewer);
// an empty function restores the default, xdg-open.
void SetShellLauncher(TShellLauncher launcher);

} // namespace velmora
