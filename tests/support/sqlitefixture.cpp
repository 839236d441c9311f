/*
 * Backs tests with SQLite files reached through the same ODBC connection-string path the program
 * uses, with SQLite's driver registered under the server driver name. Each static helper opens its
 * own connection from detailsFor, does its work and closes it. An instance only owns the temporary
 * folder that holds the database files. Constructing one installs the driver list, and later
 * installs change nothing.
 */
#include "sqlitefixture.h"

#include "database.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

void SqliteFixture::InstallDriverList()
{
    InstallPrivateDriverList("SQLite ODBC driver standing in for SQL Server",
                             "Driver=" VELQUOR_SQLITE_ODBC_DRIVER "\nThreading=2\n");
}

SqliteFixture::SqliteFixture()
{
    InstallDriverList();
}

QString SqliteFixture::databasePath(const QString& name) const
{
    return m_dir.filePath(name);
}

ConnectionDetails SqliteFixture::detailsFor(const QString& databasePath)
{
    ConnectionDetails details;
    details.server = QStringLiteral("localhost");
    details.port = QStringLiteral("1433");
    details.database = databasePath;
    details.userName = QStringLiteral("tester");
    details.password = QStringLiteral("secret");
    return details;
}

void SqliteFixture::exec(const QString& databasePath, const QStringList& statements)
{
    DbConnection connection;
    connection.open(BuildConnectionString(detailsFor(databasePath)));
    for (const QString& statement : statements)
        connection.execute(statement);
}

void SqliteFixture::execBound(const QString& databasePath, const QString& statement, const QList<QVariantList>& rows)
{
    DbConnection connection;
    connection.open(BuildConnectionString(detailsFor(databasePath)));
    // All rows run in one transaction that is committed once at the end, so a row that throws
    // never reaches the commit.
    connection.beginTransaction();
    DbStatement prepared(connection, statement);
    for (const QVariantList& values : rows)
        prepared.execute(values);
    connection.commit();
}

QVariantList SqliteFixture::column(const QString& databasePath, const QString& select)
{
    DbConnection connection;
    connection.open(BuildConnectionString(detailsFor(databasePath)));
    DbRecordSet records;
    // Forward-only, so each value is read once, in the order returned.
    records.open(select, connection, DbRecordSet::Cursor::ForwardOnly);
    QVariantList values;
    for (; !records.eof(); records.moveNext())
        values << records.value(0);
    return values;
}
