/*
 * Gives tests a real T-SQL server whose address is re-read from the environment on every call, so
 * nothing is cached. Each helper opens its own connection with the connection-check time-out, runs
 * statements or reads one column, and closes it when the helper returns. Scratch databases get
 * random names and are created and dropped from master. InstallDriverList must run before any ODBC
 * call.
 */
#include "liveserver.h"

#include "connectioncheck.h"
#include "database.h"
#include "rowreader.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Limits how long a drop refused as "in use" is retried, which is about 75 tries at 200 ms apart,
// or fewer when each attempt itself takes time.
constexpr qint64 kDropWaitMilliseconds = 15000;

struct ServerAddress {
    QString host;
    QString port;
    QString user;
    QString password;
    bool valid = false;
};

ServerAddress AddressFromEnvironment()
{
    ServerAddress address;
    const QString value = qEnvironmentVariable("VELQUOR_TEST_SQLSERVER");
    const QStringList parts = value.split(QLatin1Char(','));
    // An unset or short variable leaves valid false, so the live tests skip.
    if (parts.size() < 4)
        return address;
    address.host = parts.at(0);
    address.port = parts.at(1);
    address.user = parts.at(2);
    // Everything from the fourth part on is joined again, so "h,1433,u,a,b" yields the password
    // "a,b".
    address.password = parts.mid(3).join(QLatin1Char(','));
    // Port and password may be empty, while host and user may not.
    address.valid = !address.host.isEmpty() && !address.user.isEmpty();
    return address;
}

const QString kMaster = QStringLiteral("master");

}  // namespace

bool LiveServer::configured()
{
    return AddressFromEnvironment().valid;
}

QString LiveServer::skipReason()
{
    return QStringLiteral("No live T-SQL server: set VELQUOR_TEST_SQLSERVER to host,port,user,password to run this test.");
}

void LiveServer::InstallDriverList()
{
    InstallPrivateDriverList("FreeTDS", "Driver=" VELQUOR_FREETDS_ODBC_DRIVER "\n");
    PrepareOdbcEnvironment();
}

ConnectionDetails LiveServer::detailsFor(const QString& database)
{
    const ServerAddress address = AddressFromEnvironment();
    ConnectionDetails details;
    details.server = address.host;
    details.port = address.port;
    details.database = database;
    details.userName = address.user;
    details.password = address.password;
    return details;
}

QString LiveServer::createScratchDatabase()
{
    // The suffix is a 32-bit random number as eight zero-padded hex digits, so 255 gives 000000ff.
    // It is created from master because the new database cannot be opened yet.
    const QString name = QStringLiteral("velquor_test_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    exec(kMaster, {QStringLiteral("CREATE DATABASE ") + name});
    return name;
}

void LiveServer::dropScratchDatabase(const QString& database)
{
    // A session that was just given up (a stopped run's) may take the server a moment to end.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            exec(kMaster, {QStringLiteral("DROP DATABASE ") + database});
            return;
        } catch (const DbError& error) {
            // Any other error, or a refusal still coming after the wait limit, goes to the caller.
            if (!error.description().contains(QLatin1String("in use")) || clock.elapsed() > kDropWaitMilliseconds)
                throw;
        }
        QThread::msleep(200);
    }
}

void LiveServer::exec(const QString& database, const QStringList& statements)
{
    DbConnection connection;
    connection.setConnectionTimeout(kConnectionCheckTimeoutSeconds);
    connection.open(BuildConnectionString(detailsFor(database)));
    for (const QString& statement : statements)
        connection.execute(statement);
}

QVariantList LiveServer::column(const QString& database, const QString& select)
{
    DbConnection connection;
    connection.setConnectionTimeout(kConnectionCheckTimeoutSeconds);
    connection.open(BuildConnectionString(detailsFor(database)));
    // Straight from the driver, as the change run reads: whole texts however long.
    DbRowReader rows(connection, select);
    QVariantList values;
    while (rows.next())
        values << rows.value(0);
    return values;
}
