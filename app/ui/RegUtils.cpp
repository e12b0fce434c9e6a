#include "app/ui/RegUtils.h"

#include <QSettings>

namespace velmora {

namespace {
// Organisation "VelmoraSoft", application "Tools", group "JPG2PDF": the native
// format maps this to Software\VelmoraSoft\Tools\JPG2PDF of the current user.
// Each call opens the store on its own, so nothing is cached between windows.
QSettings* OpenKey(QSettings& settings) {
  settings.beginGroup(QStringLiteral("JPG2PDF"));
  return &settings;
}
} // namespace

QString ReadSetting(const QString& name) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VelmoraSoft"),
                     QStringLiteral("Tools"));
  return OpenKey(settings)->value(name).toString();
}

void WriteSetting(const QString& name, const QString& value) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VelmoraSoft"),
                     QStringLiteral("Tools"));
  OpenKey(settings)->setValue(name, value);
  settings.sync();
}

QByteArray ReadSettingBytes(const QString& name) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VelmoraSoft"),
                     QStringLiteral("Tools"));
  return OpenKey(settings)->value(name).toByteArray();
}

void WriteSettingBytes(const QString& name, const QByteArray& value) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VelmoraSoft"),
                     QStringLiteral("Tools"));
  OpenKey(settings)->setValue(name, value);
  settings.sync();
}

} // namespace velmora
