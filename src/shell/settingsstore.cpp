/*
 * Stores per-user text settings through QSettings: in the registry on Windows, in an INI file
 * elsewhere. Keys match without regard to case, with the exact spelling preferred, and a save
 * first removes the other spellings so that one remains. Each call opens its own QSettings and
 * syncs it before returning. On INI platforms the file is created owner-only before the first
 * write and its permissions are reset after each write. Two parsers turn stored text into a
 * bounded index or a number, with 0 as the fallback.
 */
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>

#include <cmath>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

#ifdef Q_OS_WIN
// The registry: HKEY_CURRENT_USER\Software\Tavrenix\Velquor, the section a subkey of it.
constexpr QSettings::Format kFormat = QSettings::NativeFormat;
constexpr bool kOwnerOnlyFile = false;
#else
// The application name is the folder, the section both the file name and the group:
// ~/.config/Tavrenix/Velquor.ini with the group [Velquor].
constexpr QSettings::Format kFormat = QSettings::IniFormat;
constexpr bool kOwnerOnlyFile = true;
#endif

// childKeys lists only the current group, so callers call beginGroup first; several spellings can
// match the same key.
QStringList MatchingKeys(const QSettings& settings, const QString& key)
{
    QStringList matches;
    const QStringList keys = settings.childKeys();
    for (const QString& existing : keys) {
        if (existing.compare(key, Qt::CaseInsensitive) == 0)
            matches.append(existing);
    }
    return matches;
}

QString ValueText(const QVariant& value)
{
    // An unquoted value with commas, written by hand, comes back from an INI file as a list.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// The file holds the password: create it owner-only before anything is written into it,
// so it is never readable by others, not even for a moment.
void PrepareOwnerOnlyFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    // An existing file is left as it is; its permissions are reset after the write instead.
    if (info.exists())
        return;
    QDir().mkpath(info.absolutePath());
    QFile file(fileName);
    // NewOnly fails if the file appeared meanwhile; a failed open is ignored and the write still
    // goes ahead.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        file.close();
}

} // namespace

QString SettingsFileName(const QString& app, const QString& section)
{
    // A throwaway QSettings is built only to ask where it would store (app, section).
    return QSettings(kFormat, QSettings::UserScope, app, section).fileName();
}

QString GetSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings settings(kFormat, QSettings::UserScope, app, section);
    settings.beginGroup(section);
    const QStringList matches = MatchingKeys(settings, key);
    if (matches.isEmpty())
        return defaultValue;
    // An exact-case match wins; otherwise the first spelling in childKeys order is read.
    const QString& chosen = matches.contains(key) ? key : matches.first();
    return ValueText(settings.value(chosen));
}

void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    const QString fileName = SettingsFileName(app, section);
    if (kOwnerOnlyFile)
        PrepareOwnerOnlyFile(fileName);
    {
        QSettings settings(kFormat, QSettings::UserScope, app, section);
        settings.beginGroup(section);
        // Other spellings are removed so that a later GetSetting cannot pick a stale one first.
        for (const QString& existing : MatchingKeys(settings, key)) {
            if (existing != key)
                settings.remove(existing);
        }
        settings.setValue(key, value);
        settings.endGroup();
        // The sync is inside the block, so the change is on disk and QSettings is closed before
        // the permissions are set.
        settings.sync();
    }
    if (kOwnerOnlyFile)
        QFile::setPermissions(fileName, kOwnerOnly);
}

QString ReadSetting(const QString& key, const QString& defaultValue)
{
    return GetSetting(QString::fromLatin1(kAppName), QString::fromLatin1(kSection), key, defaultValue);
}

void WriteSetting(const QString& key, const QString& value)
{
    SaveSetting(QString::fromLatin1(kAppName), QString::fromLatin1(kSection), key, value);
}

bool HasSetting(const QString& key)
{
    QSettings settings(kFormat, QSettings::UserScope, QString::fromLatin1(kAppName), QString::fromLatin1(kSection));
    settings.beginGroup(QString::fromLatin1(kSection));
    return !MatchingKeys(settings, key).isEmpty();
}

void RemoveSetting(const QString& key)
{
    const QString fileName = SettingsFileName();
    {
        QSettings settings(kFormat, QSettings::UserScope, QString::fromLatin1(kAppName), QString::fromLatin1(kSection));
        settings.beginGroup(QString::fromLatin1(kSection));
        const QStringList matches = MatchingKeys(settings, key);
        // Nothing matched: the function returns without writing and without touching the
        // permissions.
        if (matches.isEmpty())
            return;
        for (const QString& existing : matches)
            settings.remove(existing);
        settings.endGroup();
        settings.sync();
    }
    if (kOwnerOnlyFile)
        QFile::setPermissions(fileName, kOwnerOnly);
}

int SettingAsIndex(const QString& text, int count)
{
    bool ok = false;
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    // Text that does not parse, infinities and fractions give 0; e.g. "2.5" gives 0, while " 3.0 "
    // gives 3 when count is above 3.
    if (!ok || !std::isfinite(number) || number != std::floor(number))
        return 0;
    // Out of range also gives 0, e.g. "7" with count 5, or "-1"; a count of 0 or less turns every
    // text into 0.
    if (number < 0 || number >= count)
        return 0;
    return static_cast<int>(number);
}

double SettingAsNumber(const QString& text)
{
    bool ok = false;
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    // Only NaN and text that does not parse give 0; infinities pass through.
    if (!ok || std::isnan(number))
        return 0;
    return number;
}
