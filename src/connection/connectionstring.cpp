#include "connectionstring.h"

QString ConnectionStringValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    QString braced = value;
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
