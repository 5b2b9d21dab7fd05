#pragma once
// Settings: values the program must not carry in its code (passwords, hosts). Each key is read
// from the environment variable WKALVO_<KEY> (upper case, "/" and "." as "_") when set, else from
// the INI file "wkalvo.ini" in the per-user home folder, else the default given by the caller.
// In the file a key is written "section/name=value", or "name=value" under "[section]"; a line
// that is neither is reported once on standard error and otherwise left alone.

#include <QString>

namespace sys {

QString setting(const QString& key, const QString& defaultValue = QString());
int settingInt(const QString& key, int defaultValue);
QString settingEnvName(const QString& key);  // "db/vyr_password" -> "WKALVO_DB_VYR_PASSWORD"
// The INI file read (tests point it elsewhere); empty: "wkalvo.ini" in the home folder.
void setSettingsFile(const QString& path);
QString settingsFile();

}  // namespace sys
