#pragma once

#include "connectionstring.h"

#include <QStringList>
#include <QVariantList>

// A real T-SQL server for the tests that matter there, named by VELQUOR_TEST_SQLSERVER as
// "host,port,user,password" (the password may hold commas), and reached through FreeTDS
// registered as "SQL Server" in a private driver list, exactly as a user reaches it. Each test
// works in a scratch database that it creates and drops.
class LiveServer {
public:
    // False when VELQUOR_TEST_SQLSERVER is not set (the live tests then skip) or malformed.
    static bool configured();
    // What the variable should hold, for the message of a skipped test.
    static QString skipReason();
    // Must run before the first ODBC call of the process (unixODBC reads the list once).
    static void InstallDriverList();

    // The connection window's details for a database of the server.
    static ConnectionDetails detailsFor(const QString& database);
    // A new, empty database with a name of its own; dropScratchDatabase removes it.
    static QString createScratchDatabase();
    static void dropScratchDatabase(const QString& database);

    static void exec(const QString& database, const QStringList& statements);
    // The first column of a query, in the order returned; NULL as an invalid QVariant.
    static QVariantList column(const QString& database, const QString& select);
};

// Skips the calling test function unless a live server is configured.
#define VELQUOR_REQUIRE_LIVE_SERVER()                                                                                  \
    do {                                                                                                               \
        if (!LiveServer::configured())                                                                                 \
            QSKIP(qPrintable(LiveServer::skipReason()));                                                               \
    } while (false)
