#pragma once
// The user's remembered values: "LastFileName", "LastTitle", "LastFolder".
// They live in the per-user settings store under VelmoraSoft\Tools\JPG2PDF
// (the registry on Windows, a configuration file elsewhere).
#include <QByteArray>
#include <QString>

namespace velmora {

// The stored string, or the empty string when there is none.
QString ReadSetting(const QString& name);
void WriteSetting(const QString& name, const QString& value);
// Binary values of the windows themselves (the main window's geometry).
QByteArray ReadSettingBytes(const QString& name);
void WriteSettingBytes(const QString& name, const QByteArray& value);

} // namespace velmora
