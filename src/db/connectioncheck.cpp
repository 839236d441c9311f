/*
 * Tests connection details by opening a throwaway connection and returning the failure text, and
 * prepares the environment FreeTDS reads before any ODBC call.
 */
#include "connectioncheck.h"

#include "database.h"
#include "freetdsconf.h"

QString TryConnect(const ConnectionDetails& details)
{
    DbConnection connection;
    connection.setConnectionTimeout(kConnectionCheckTimeoutSeconds);
    try {
        connection.open(details);
        return {};
    } catch (const DbError& error) {
        // A failure without text still returns non-empty text, so CanConnect counts it as a
        // failure.
        return error.description().isEmpty() ? QStringLiteral("Unknown failure.") : error.description();
    }
}

void PrepareOdbcEnvironment()
{
    if (qEnvironmentVariableIsEmpty("TDSVER"))
        qputenv("TDSVER", "7.4");
#ifndef Q_OS_WIN
    PrivateFreeTdsConf::install();
#endif
}

bool CanConnect(const ConnectionDetails& details)
{
    return TryConnect(details).isEmpty();
}
