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

// The one ODBC connection string every database operation uses.
QString BuildConnectionString(const ConnectionDetails& details);

// A value as it goes into the string: verbatim, unless it holds ";" or starts with "{",
// where it is braced (with "}" doubled on Windows) so the driver reads exactly what was typed.
QString ConnectionStringValue(const QString& value);
