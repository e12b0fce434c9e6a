#pragma once
// Helpers shared by the application's windows.
#include <QString>

class QFont;
class QWidget;

namespace velmora {

// The caption of the main window and of every message box.
QString ApplicationTitle();
// Tahoma 8 pt (the desktop substitutes its nearest face where Tahoma is missing).
void SetStandardFont(QFont& font);
// Registers the icons, the banner and the help page built into the program.
void LoadResources();
// Shows a window, restores it when minimised and makes it the active window.
void BringToFront(QWidget* window);

} // namespace velmora
