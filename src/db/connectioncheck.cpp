#include "connectioncheck.h"

#include "database.h"

QString TryConnect(const ConnectionDetails& details)
{
    if (const QString unsendable = UnsendableDetail(details); !unsendable.isEmpty())
        return unsendable;
    DbConnection connection;
    connection.setConnectionTimeout(kConnectionCheckTimeoutSeconds);
    try {
        connection.open(BuildConnectionString(details));
        return {};
    } catch (const DbError& error) {
        return error.description().isEmpty() ? QStringLiteral("Unknown failure.") : error.description();
    }
}

void PrepareOdbcEnvironment()
{
    if (qEnvironmentVariableIsEmpty("TDSVER"))
        qputenv("TDSVER", "7.4");
}

bool CanConnect(const ConnectionDetails& details)
{
    return TryConnect(details).isEmpty();
}
