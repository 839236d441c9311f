#include "connectionstring.h"

namespace {

// Inside braces the Windows drivers read "}}" as one "}"; FreeTDS takes everything up to the
// first "}" that is followed by ";" as it stands, so there a doubled brace would reach the server.
#ifdef Q_OS_WIN
constexpr bool kDoubleClosingBraces = true;
#else
constexpr bool kDoubleClosingBraces = false;
#endif

// The port a local connection to a default instance uses when no port travels.
const QString kDefaultPort = QStringLiteral("1433");

// The server and port entries. The Windows drivers read SQL Server's own "host,port"; FreeTDS
// sends everything after "Server=" as the login's server name, so on it "host,port" reaches the
// server with a NUL in it and the login is dropped: there the port is an entry of its own.
QString ServerEntries(const ConnectionDetails& details)
{
#ifdef Q_OS_WIN
    return QStringLiteral("Server=")
           + ConnectionStringValue(details.localConnection ? details.server
                                                           : details.server + QLatin1Char(',') + details.port);
#else
    QString port = details.port;
    if (details.localConnection) {
        // A named instance is found through the server's browser service; a plain host is the
        // default instance on its standard port.
        if (details.server.contains(QLatin1Char('\\')))
            return QStringLiteral("Server=") + ConnectionStringValue(details.server);
        port = kDefaultPort;
    }
    return QStringLiteral("Server=") + ConnectionStringValue(details.server) + QStringLiteral(";Port=")
           + ConnectionStringValue(port);
#endif
}

}  // namespace

QString ConnectionStringValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    QString braced = value;
    if (kDoubleClosingBraces)
        braced.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

QString BuildConnectionString(const ConnectionDetails& details)
{
    QString text = QStringLiteral("Driver={SQL Server};") + ServerEntries(details);
    text += QStringLiteral(";Database=") + ConnectionStringValue(details.database);
    text += QStringLiteral(";Uid=") + ConnectionStringValue(details.userName);
    text += QStringLiteral(";Pwd=") + ConnectionStringValue(details.password);
    text += QLatin1Char(';');
    return text;
}

QString UnsendableDetail(const ConnectionDetails& details)
{
    if (kDoubleClosingBraces)
        return {};
    const struct {
        const QString& value;
        const char* name;
    } fields[] = {{details.server, "server"},
                  {details.port, "port"},
                  {details.database, "database"},
                  {details.userName, "user name"},
                  {details.password, "password"}};
    for (const auto& field : fields) {
        // Braced, such a value would end at its own "};" and the rest would be read as new entries.
        if (field.value.contains(QLatin1String("};")))
            return QStringLiteral("The %1 contains \"};\", which the ODBC driver cannot be given: it would reach the "
                                  "server cut short. Please change the %1 so that \"}\" is not followed by \";\".")
                .arg(QLatin1String(field.name));
    }
    return {};
}
