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

void InstallPrivateDriverList(const QByteArray& description, const QByteArray& entries)
{
    static QTemporaryDir listFolder;
    static bool installed = false;
    if (installed)
        return;
    QFile list(listFolder.filePath(QStringLiteral("odbcinst.ini")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the private ODBC driver list");
    list.write("[SQL Server]\nDescription=" + description + "\n" + entries);
    list.close();
    qputenv("ODBCSYSINI", QFile::encodeName(listFolder.path()));
    qputenv("ODBCINSTINI", "odbcinst.ini");
    installed = true;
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
