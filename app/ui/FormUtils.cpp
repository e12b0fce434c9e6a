/*
 * Window helpers: resource registration, title, desktop font, icons, pictures, a dark palette and
 * raising a window. LoadResources registers the built-in resources once per process; AppIcon and
 * AppPixmap call it themselves before reading ":/" paths, so they work no matter which runs first.
 */
#include "app/ui/FormUtils.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

// The resources live in a static library, whose registration the linker would
// drop unless something refers to it.
static void InitVelmoraResources() { Q_INIT_RESOURCE(velmora); }

namespace velmora {

void LoadResources() {
  // The comma expression runs the registration inside the static's initialiser, which C++ executes
  // only once, on the first call.
  static const bool loaded = (InitVelmoraResources(), true);
  (void)loaded;
}

QString ApplicationTitle() { return QStringLiteral("Velmora JPG to PDF Converter"); }

void SetStandardFont(QFont& font) { font = QApplication::font(); }

QIcon AppIcon(const QString& name) {
  LoadResources();
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/%1.png").arg(name), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/%1@2x.png").arg(name), QSize(64, 64));
  return icon;
}

QPixmap AppPixmap(const QString& name, qreal devicePixelRatio) {
  LoadResources();
  // On a scaled screen the @2x picture is tried first and marked with ratio 2, so that it draws at
  // the 1x size; a ratio of 1.5 also takes it. If it is missing, the 1x picture is returned.
  if (devicePixelRatio > 1.0) {
    QPixmap sharp(QStringLiteral(":/%1@2x.png").arg(name));
    if (!sharp.isNull()) {
      sharp.setDevicePixelRatio(2.0);
      return sharp;
    }
  }
  return QPixmap(QStringLiteral(":/%1.png").arg(name));
}

QPalette DarkPalette() {
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(128, 128, 128);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(58, 58, 62));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, QColor(75, 75, 80));
  p.setColor(QPalette::Midlight, QColor(62, 62, 66));
  p.setColor(QPalette::Mid, QColor(40, 40, 42));
  p.setColor(QPalette::Dark, QColor(20, 20, 22));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Link, QColor(110, 170, 255));
  p.setColor(QPalette::Highlight, QColor(42, 110, 200));
  p.setColor(QPalette::HighlightedText, Qt::white);
  // Only the disabled text roles are greyed; the other roles keep the same colour in every state.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

void BringToFront(QWidget* window) {
  if (window == nullptr) return;
  // The window is restored from minimised first, so the following raise and activate act on a
  // visible window.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

} // namespace velmora
