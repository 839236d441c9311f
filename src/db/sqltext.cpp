/*
 * Builds SQL text pieces: picks the dialect from the engine's reported name, then wraps names and
 * literals in their delimiters, doubling any delimiter found inside them.
 */
#include "sqltext.h"

SqlDialect DialectFromDbmsName(const QString& dbmsName)
{
    // Any name without "SQLite" in it, in any letter case, counts as SqlServer.
    return dbmsName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive) ? SqlDialect::Sqlite : SqlDialect::SqlServer;
}

QString QuoteIdentifier(const QString& name, SqlDialect dialect)
{
    QString inner = name;
    if (dialect == SqlDialect::Sqlite) {
        inner.replace(QLatin1String("`"), QLatin1String("``"));
        return QLatin1Char('`') + inner + QLatin1Char('`');
    }
    inner.replace(QLatin1String("]"), QLatin1String("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

QString QuoteLiteral(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}
