/*
 * Quotes text for SQL Server by enclosing it and doubling the closing delimiter inside, so "a]b"
 * becomes "[a]]b]".
 */
#include "sqltext.h"

QString QuoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1String("]"), QLatin1String("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

QString QuoteLiteral(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}
