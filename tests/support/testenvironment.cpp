#include "testenvironment.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QTemporaryDir& PrivateFolder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

void UsePrivateSettingsFolder()
{
    const QString path = PrivateFolder().path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    // QSettings reads XDG_CONFIG_HOME only once per process; set its path too in case a
    // setting was touched before this call.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

void ClearSettings()
{
    QFile::remove(SettingsFilePath());
}

QString SettingsFilePath()
{
    // Spelled out rather than asked of the store, so that tests notice a store writing elsewhere.
    return PrivateFolder().path() + QStringLiteral("/Tavrenix/Velquor.ini");
}
