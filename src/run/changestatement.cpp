#include "changestatement.h"

#include "sqltext.h"

namespace {

QString UnicodeLiteral(const QString& text)
{
    return QLatin1Char('N') + QuoteLiteral(text);
}

}  // namespace

SqlDialect DialectFromDbmsName(const QString& dbmsName)
{
    return dbmsName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive) ? SqlDialect::Sqlite : SqlDialect::SqlServer;
}

QString ColumnSelect(const QString& table, const QString& field)
{
    return QStringLiteral("SELECT ") + QuoteIdentifier(field) + QStringLiteral(" FROM ") + QuoteIdentifier(table);
}

BoundStatement ChangeStatement(SqlDialect dialect, const QString& table, const QString& field, const QString& oldText,
                               const QString& newText)
{
    const QString t = QuoteIdentifier(table);
    const QString f = QuoteIdentifier(field);
    if (dialect == SqlDialect::Sqlite) {
        // This engine's driver rejects SQL text holding characters outside the Basic
        // Multilingual Plane, so the texts travel as bound values; "=" on text is binary here.
        const QString asText = QStringLiteral("CAST(") + f + QStringLiteral(" AS TEXT)");
        return {QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + f + QStringLiteral(" = REPLACE(") + asText
                    + QStringLiteral(", ?, ?) WHERE ") + asText + QStringLiteral(" = ? COLLATE BINARY;"),
                {oldText, newText, oldText}};
    }
    // A binary collation keeps a case-insensitive column collation from matching other rows.
    // "=" ignores trailing spaces; a row that differs only by them gets the same REPLACE result.
    const QString asText = QStringLiteral("CAST(") + f + QStringLiteral(" AS nvarchar(max))");
    return {QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + f + QStringLiteral(" = REPLACE(") + asText
                + QStringLiteral(", ") + UnicodeLiteral(oldText) + QStringLiteral(", ") + UnicodeLiteral(newText)
                + QStringLiteral(") WHERE ") + asText + QStringLiteral(" COLLATE Latin1_General_BIN2 = ")
                + UnicodeLiteral(oldText) + QLatin1Char(';'),
            {}};
}
