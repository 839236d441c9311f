#pragma once

#include <QString>

// The six connection details exactly as the user typed them in the connection window.
struct ConnectionDetails {
    QString server;
    QString port;
    QString database;
    QString userName;
    QString password;
    bool localConnection = false;
};

// The one ODBC connection string every database operation uses. On Windows the port travels
// as "Server=host,port"; with FreeTDS as "Server=host;Port=port" (a local connection leaves it
// out for a named instance and uses 1433 otherwise).
QString BuildConnectionString(const ConnectionDetails& details);

// Why the details cannot be put into a string that the driver reads as typed (a braced value
// holding "};" on FreeTDS), or the empty text. Such details are never sent.
QString UnsendableDetail(const ConnectionDetails& details);

// A value as it goes into the string: verbatim, unless it holds ";" or starts with "{",
// where it is braced (with "}" doubled on Windows) so the driver reads exactly what was typed.
QString ConnectionStringValue(const QString& value);
