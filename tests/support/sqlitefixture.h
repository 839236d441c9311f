#pragma once

#include "connectionstring.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

// The embedded engine for tests: SQLite's ODBC driver registered as "SQL Server" in a private
// driver list, and fresh database files in a temporary folder.
class SqliteFixture {
public:
    // Must run before the first ODBC call of the process (unixODBC reads the list once).
    static void InstallDriverList();

    SqliteFixture();

    QString folder() const { return m_dir.path(); }
    QString databasePath(const QString& name = QStringLiteral("test.db")) const;
    // Details the connection window would hold for a database file; the driver ignores
    // server, port, user name and password.
    static ConnectionDetails detailsFor(const QString& databasePath);

    // Runs statements on the database through the real ODBC stack.
    static void exec(const QString& databasePath, const QStringList& statements);
    // Runs one statement once per entry of `rows`, binding that entry's values. Texts outside
    // the Basic Multilingual Plane must be bound: this driver mangles them inside SQL text.
    static void execBound(const QString& databasePath, const QString& statement, const QList<QVariantList>& rows);
    // The values of the first column of a query, in the order returned.
    static QVariantList column(const QString& databasePath, const QString& select);

private:
    QTemporaryDir m_dir;
};
