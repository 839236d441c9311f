#include "connectionstring.h"

namespace {

// Inside braces the Windows drivers read "}}" as one "}"; FreeTDS takes everything up to the
// first "}" that is followed by ";" as it stands, so there a doubled brace would reach the server.
#ifdef Q_OS_WIN
constexpr bool kWindowsDriver = true;
#else
constexpr bool kWindowsDriver = false;
#endif

// The port a local connection to a default instance uses when no port travels.
const QString kDefaultPort = QStringLiteral("1433");

// FreeTDS reads a freetds.conf line only up to ";" or "#", folds runs of blanks and ends a
// section's name at "]"; a server name holding any of these, or "=", "{" or "}", would name
// another section or host than typed. Lines are read 255 characters at a time.
constexpr qsizetype kLongestSectionName = 200;

bool FitsFreeTdsSection(const QString& server)
{
    if (server.isEmpty() || server.size() > kLongestSectionName)
        return false;
    for (const QChar c : server) {
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringView(u";#=[]{}").contains(c))
            return false;
    }
    return true;
}

// The server and port entries. The Windows drivers read SQL Server's own "host,port"; FreeTDS
// sends everything after "Server=" as the login's server name, so on it "host,port" reaches the
// server with a NUL in it and the login is dropped: there the port is an entry of its own.
// "Servername=" names a freetds.conf section instead of a host; the port entry works the same.
QString ServerEntries(const ConnectionDetails& details)
{
    if (kWindowsDriver) {
        return QStringLiteral("Server=")
               + ConnectionStringValue(details.localConnection ? details.server
                                                               : details.server + QLatin1Char(',') + details.port);
    }
    const QString keyword = NeedsFreeTdsSection(details) ? QStringLiteral("Servername=") : QStringLiteral("Server=");
    QString port = details.port;
    if (details.localConnection) {
        // A named instance is found through the server's browser service; a plain host is the
        // default instance on its standard port.
        if (details.server.contains(QLatin1Char('\\')))
            return keyword + ConnectionStringValue(details.server);
        port = kDefaultPort;
    }
    return keyword + ConnectionStringValue(details.server) + QStringLiteral(";Port=") + ConnectionStringValue(port);
}

QString EncryptionEntries(const ConnectionDetails& details)
{
    if (details.encryption == Encryption::Optional)
        return {};
    if (kWindowsDriver) {
        return details.trustServerCertificate ? QStringLiteral("Encrypt=yes;TrustServerCertificate=yes;")
                                              : QStringLiteral("Encrypt=yes;TrustServerCertificate=no;");
    }
    // Also where a section requires it: the string's entries are read after the section's.
    return QStringLiteral("Encryption=require;");
}

}  // namespace

QString ConnectionStringValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    QString braced = value;
    if (kWindowsDriver)
        braced.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

bool NeedsFreeTdsSection(const ConnectionDetails& details)
{
    return !kWindowsDriver && details.encryption == Encryption::Mandatory && !details.trustServerCertificate;
}

QString BuildConnectionString(const ConnectionDetails& details)
{
    QString text = QStringLiteral("Driver={SQL Server};") + ServerEntries(details);
    text += QStringLiteral(";Database=") + ConnectionStringValue(details.database);
    text += QStringLiteral(";Uid=") + ConnectionStringValue(details.userName);
    text += QStringLiteral(";Pwd=") + ConnectionStringValue(details.password);
    text += QLatin1Char(';');
    text += EncryptionEntries(details);
    return text;
}

QString FreeTdsSection(const ConnectionDetails& details, const QString& trustedAuthoritiesFile)
{
    // As FreeTDS itself splits "host\instance" when it is given as "Server=".
    const qsizetype backslash = details.server.indexOf(QLatin1Char('\\'));
    const QString host = backslash < 0 ? details.server : details.server.left(backslash);
    const QString instance = backslash < 0 ? QString() : details.server.mid(backslash + 1);
    // Every key is written, even empty: a server typed as "global" names the section FreeTDS
    // reads for every server, and each section must override whatever that one says.
    return QStringLiteral("[%1]\n"
                          "\thost = %2\n"
                          "\tinstance = %3\n"
                          "\tencryption = require\n"
                          "\tca file = %4\n"
                          "\tcheck certificate hostname = yes\n")
        .arg(details.server, host, instance, trustedAuthoritiesFile);
}

QString UnsendableDetail(const ConnectionDetails& details)
{
    if (NeedsFreeTdsSection(details) && !details.server.isEmpty() && !FitsFreeTdsSection(details.server))
        return QStringLiteral("The server name cannot be checked against the server's certificate: it holds a blank "
                              "or one of ; # = [ ] { }, or is longer than %1 characters. Please correct the server "
                              "name, or tick \"Trust server certificate\".")
            .arg(kLongestSectionName);
    if (kWindowsDriver)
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
