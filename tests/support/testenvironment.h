#pragma once

#include <QByteArray>
#include <QString>

// Points the settings store at a temporary folder kept for the life of the test process
// (XDG_CONFIG_HOME). Call once, before anything reads a setting, e.g. from initTestCase.
void UsePrivateSettingsFolder();
// Registers one ODBC driver under the name "SQL Server" in a driver list of the process's own
// (ODBCSYSINI), e.g. "Driver=/usr/lib/.../libtdsodbc.so\n". Once per process, before the first
// ODBC call: unixODBC reads the list only once; later calls change nothing.
void InstallPrivateDriverList(const QByteArray& description, const QByteArray& entries);
// Removes the settings file, so the next test function starts with an empty store.
void ClearSettings();
// Where the settings store keeps its values inside the private folder.
QString SettingsFilePath();
