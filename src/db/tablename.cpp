/*
 * Renders a TableName two ways: quoted for statements in the given dialect, and as plain text for
 * the table list, where the default schema is left out.
 */
#include "tablename.h"

QString QuoteTable(const TableName& table, SqlDialect dialect)
{
    const QString name = QuoteIdentifier(table.name, dialect);
    return table.schema.isEmpty() ? name : QuoteIdentifier(table.schema, dialect) + QLatin1Char('.') + name;
}

QString TableListText(const TableName& table, const QString& defaultSchema)
{
    if (table.schema.isEmpty() || table.schema == defaultSchema)
        return table.name;
    return table.schema + QLatin1Char('.') + table.name;
}
