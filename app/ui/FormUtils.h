#pragma once
// Helpers shared by the application's windows.
#include <QString>

class QFont;
class QIcon;
class QPixmap;
class QPalette;
class QWidget;

namespace velmora {

// The caption of the main window and of every message box.
QString ApplicationTitle();
// The desktop's own font, so that the windows read like the rest of the desktop.
void SetStandardFont(QFont& font);
// An icon of the program's resources, drawn for 1x and 2x screens.
QIcon AppIcon(const QString& name);
// A picture of the program's resources at the screen's scale (name@2x.png on
// scaled screens).
QPixmap AppPixmap(const QString& name, qreal devicePixelRatio);
// Registers the icons, the banner and the help page built into the program.
void LoadResources();
// A dark palette of the kind dark desktop themes hand out (for screenshots
// of the dark look; the program itself follows the desktop).
QPalette DarkPalette();
// Shows a window, restores it when minimised and makes it the active window.
void BringToFront(QWidget* window);

} // namespace velmora
