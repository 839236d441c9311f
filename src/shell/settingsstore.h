#pragma once

#include <QString>

inline constexpr char kAppName[] = "Tavrenix";
inline constexpr char kSection[] = "Velquor";

// Per-user text values keyed by (application, section, key). Keys match without regard to
// letter case; every save reaches the disk before it returns; nothing is cached.
QString GetSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value);

// The program's own application name and section.
QString ReadSetting(const QString& key, const QString& defaultValue = QString());
void WriteSetting(const QString& key, const QString& value);
// Whether the key is stored at all (an empty value counts).
bool HasSetting(const QString& key);
// Takes the key out of the store, in every spelling; the file reaches the disk before it returns.
void RemoveSetting(const QString& key);

// Where the values of (app, section) are kept (an INI file readable by its owner only).
QString SettingsFileName(const QString& app = QString::fromLatin1(kAppName),
                         const QString& section = QString::fromLatin1(kSection));

// Stored text read as a list index: anything but a whole number from 0 to count - 1 gives 0.
int SettingAsIndex(const QString& text, int count);
// Stored text read as a number: anything that is not a number gives 0.
double SettingAsNumber(const QString& text);
