#include "connectionstring.h"

namespace {

// Inside braces the Windows drivers read "}}" as one "}"; FreeTDS takes everything up to the
// first "}" that is followed by ";" as it stands, so there a doubled brace would reach the server.
#ifdef Q_OS_WIN
constexpr bool kDoubleClosingBraces = true;
#else
constexpr bool kDoubleClosingBraces = false;
#endif

} // namespace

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
    QString text = QStringLiteral("Driver={SQL Server};Server=");
    text += ConnectionStringValue(details.localConnection
                                      ? details.server
                                      : details.server + QLatin1Char(',') + details.port);
    text += QStringLiteral(";Database=") + ConnectionStringValue(details.database);
    text += QStringLiteral(";Uid=") + ConnectionStringValue(details.userName);
    text += QStringLiteral(";Pwd=") + ConnectionStringValue(details.password);
    text += QLatin1Char(';');
    return text;
}
