#include "app/ui/FormUtils.h"

#include <QFont>
#include <QWidget>

// The resources live in a static library, whose registration the linker would
// drop unless something refers to it.
static void InitVelmoraResources() { Q_INIT_RESOURCE(velmora); }

namespace velmora {

void LoadResources() {
  static const bool loaded = (InitVelmoraResources(), true);
  (void)loaded;
}

QString ApplicationTitle() { return QStringLiteral("Velmora JPG to PDF Converter"); }

void SetStandardFont(QFont& font) {
  font.setFamily(QStringLiteral("Tahoma"));
  font.setPointSize(8);
}

void BringToFront(QWidget* window) {
  if (window == nullptr) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

} // namespace velmora
