/*
 * Builds the SQL that rewrites one field's case for the SQLite and SQL Server dialects. It
 * produces the run's SELECT, the per-value UPDATE, and the prepared keyed UPDATE. It also produces
 * the batch statements that fill a temporary table and then run one joined UPDATE. Every
 * comparison casts the field to full-length text with `FieldAsText` and compares it binarily with
 * `ExactlyEquals`, so only a value that matches exactly is changed. Identifiers always pass
 * through `QuoteIdentifier`; on SQL Server, texts written into the SQL get an N prefix.
 */
#include "changestatement.h"

#include "sqltext.h"

namespace {

// The N prefix makes SQL Server read the quoted literal as Unicode text rather than in the
// database's code page.
QString UnicodeLiteral(const QString& text)
{
    return QLatin1Char('N') + QuoteLiteral(text);
}

}  // namespace

QString ColumnSelect(SqlDialect dialect, const QString& table, const QString& field, const QStringList& keyColumns)
{
    // The field comes first, so its value is column 0; the keys follow in `keyColumns` order. For
    // example, field Name with keys Id and Site selects Name, Id, Site.
    QString columns = QuoteIdentifier(field, dialect);
    for (const QString& key : keyColumns)
        columns += QStringLiteral(", ") + QuoteIdentifier(key, dialect);
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + QuoteIdentifier(table, dialect);
}

namespace {

// The field as full-length Unicode text, and the exact comparison of it with a value.
QString FieldAsText(SqlDialect dialect, const QString& field)
{
    // nvarchar(max) keeps long values from being cut to a fixed length.
    return QStringLiteral("CAST(") + field
           + (dialect == SqlDialect::Sqlite ? QStringLiteral(" AS TEXT)") : QStringLiteral(" AS nvarchar(max))"));
}

QString ExactlyEquals(SqlDialect dialect, const QString& text, const QString& value)
{
    // SQLite takes COLLATE after the right operand, SQL Server on the left one; either way the
    // comparison is case- and accent-sensitive.
    return dialect == SqlDialect::Sqlite ? text + QStringLiteral(" = ") + value + QStringLiteral(" COLLATE BINARY")
                                         : text + QStringLiteral(" COLLATE Latin1_General_BIN2 = ") + value;
}

}  // namespace

QString KeyedChangeStatement(SqlDialect dialect, const QString& table, const QString& field,
                             const QStringList& keyColumns)
{
    const QString f = QuoteIdentifier(field, dialect);
    const QString asText = FieldAsText(dialect, f);
    QString where;
    // Each key adds "= ? AND"; the last AND is joined by the exact comparison, so without keys the
    // WHERE holds only that. The placeholders are bound as old, new, keys..., old.
    for (const QString& key : keyColumns)
        where += QuoteIdentifier(key, dialect) + QStringLiteral(" = ? AND ");
    return QStringLiteral("UPDATE ") + QuoteIdentifier(table, dialect) + QStringLiteral(" SET ") + f + QStringLiteral(" = REPLACE(")
           + asText + QStringLiteral(", ?, ?) WHERE ") + where + ExactlyEquals(dialect, asText, QStringLiteral("?"))
           + QLatin1Char(';');
}

// With columns 4 and rows 3 this gives insertHead followed by "(?, ?, ?, ?), (?, ?, ?, ?), (?, ?,
// ?, ?);", so rows × columns values are bound. With rows 0 only the head and ";" remain.
QString BatchStatements::insert(int rows) const
{
    QStringList placeholders;
    for (int i = 0; i < columns; ++i)
        placeholders << QStringLiteral("?");
    const QString row = QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << row;
    return insertHead + values.join(QStringLiteral(", ")) + QLatin1Char(';');
}

BatchStatements BatchTableStatements(SqlDialect dialect, const QString& table, const QString& field,
                                     const QStringList& keyColumns)
{
    const QString t = QuoteIdentifier(table, dialect);
    const QString f = QuoteIdentifier(field, dialect);
    const bool sqlite = dialect == SqlDialect::Sqlite;
    // The same table name in SQLite's temp schema and as a session-local # table on SQL Server.
    const QString rowsTable = sqlite ? QStringLiteral("temp.velquor_case_rows") : QStringLiteral("#velquor_case_rows");
    QStringList keys;  // the temporary table's key columns
    for (int k = 0; k < keyColumns.size(); ++k)
        keys << QStringLiteral("k%1").arg(k);

    BatchStatements statements;
    // Two key columns give 4 values per temporary row: k0, k1, old, new.
    statements.columns = int(keyColumns.size()) + 2;
    // Clearing keeps the table for the whole run and only empties it between batches.
    statements.clear = QStringLiteral("DELETE FROM ") + rowsTable + QLatin1Char(';');
    statements.insertHead = QStringLiteral("INSERT INTO ") + rowsTable + QStringLiteral(" (")
                            + (keys + QStringList{QStringLiteral("old"), QStringLiteral("new")}).join(QStringLiteral(", "))
                            + QStringLiteral(") VALUES ");

    // Each key adds "t.key = p.kN AND", leading into the text comparison; with no keys this is
    // empty, and rows are joined by old text alone.
    QString keyMatch;
    for (int k = 0; k < keyColumns.size(); ++k)
        keyMatch += QStringLiteral("t.") + QuoteIdentifier(keyColumns[k], dialect) + QStringLiteral(" = p.") + keys[k]
                    + QStringLiteral(" AND ");
    const QString asText = FieldAsText(dialect, QStringLiteral("t.") + f);
    if (sqlite) {
        // IF NOT EXISTS lets the create run again in the same session. Without keys, old is the
        // primary key, so each temporary row is a distinct old text, and inserting one twice
        // fails.
        statements.create = QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS velquor_case_rows (")
                            + (keys.isEmpty() ? QString() : keys.join(QStringLiteral(", ")) + QStringLiteral(", "))
                            + QStringLiteral("old TEXT NOT NULL, new TEXT NOT NULL, PRIMARY KEY (")
                            + (keys.isEmpty() ? QStringLiteral("old") : keys.join(QStringLiteral(", "))) + QStringLiteral(")) WITHOUT ROWID;");
        // The typeof test limits the UPDATE to rows whose value is stored as text.
        statements.update = QStringLiteral("UPDATE ") + t + QStringLiteral(" AS t SET ") + f
                            + QStringLiteral(" = p.new FROM ") + rowsTable + QStringLiteral(" AS p WHERE ") + keyMatch
                            + QStringLiteral("typeof(t.") + f + QStringLiteral(") = 'text' AND ")
                            + ExactlyEquals(dialect, asText, QStringLiteral("p.old")) + QLatin1Char(';');
        return statements;
    }
    // The key columns keep their own types: an empty SELECT INTO copies them (the UNION keeps
    // an identity property from coming along).
    if (keyColumns.isEmpty()) {
        // The OBJECT_ID test makes this create repeatable in the same session. The binary
        // collation on old keeps the join's comparison exact on both sides.
        statements.create = QStringLiteral("IF OBJECT_ID('tempdb..#velquor_case_rows') IS NULL "
                                           "CREATE TABLE #velquor_case_rows (old nvarchar(max) COLLATE Latin1_General_BIN2 "
                                           "NOT NULL, new nvarchar(max) NOT NULL);");
    } else {
        QStringList selected;
        for (int k = 0; k < keyColumns.size(); ++k)
            selected << QuoteIdentifier(keyColumns[k], dialect) + QStringLiteral(" AS ") + keys[k];
        // TOP 0 copies no rows, only the key columns and their types; old and new are added
        // afterwards by the ALTER.
        const QString top = QStringLiteral("SELECT TOP 0 ") + selected.join(QStringLiteral(", "));
        statements.create = QStringLiteral("IF OBJECT_ID('tempdb..#velquor_case_rows') IS NULL BEGIN ") + top
                            + QStringLiteral(" INTO #velquor_case_rows FROM ") + t + QStringLiteral(" UNION ALL ") + top
                            + QStringLiteral(" FROM ") + t
                            + QStringLiteral("; ALTER TABLE #velquor_case_rows ADD old nvarchar(max) COLLATE "
                                             "Latin1_General_BIN2 NOT NULL, new nvarchar(max) NOT NULL; END;");
    }
    // "=" ignores trailing spaces on SQL Server; comparing the lengths as well makes it exact.
    statements.update = QStringLiteral("UPDATE t SET ") + f + QStringLiteral(" = p.new FROM ") + t
                        + QStringLiteral(" AS t INNER JOIN #velquor_case_rows AS p ON ") + keyMatch
                        + ExactlyEquals(dialect, asText, QStringLiteral("p.old")) + QStringLiteral(" AND DATALENGTH(")
                        + asText + QStringLiteral(") = DATALENGTH(p.old);");
    return statements;
}

BoundStatement ChangeStatement(SqlDialect dialect, const QString& table, const QString& field, const QString& oldText,
                               const QString& newText)
{
    const QString t = QuoteIdentifier(table, dialect);
    const QString f = QuoteIdentifier(field, dialect);
    const QString asText = FieldAsText(dialect, f);
    // The texts are bound in the order old, new, old: REPLACE's two arguments, then the WHERE
    // comparison.
    if (dialect == SqlDialect::Sqlite) {
        // This engine's driver mangles characters outside the Basic Multilingual Plane inside
        // SQL text, so the texts travel as bound values.
        return {QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + f + QStringLiteral(" = REPLACE(") + asText
                    + QStringLiteral(", ?, ?) WHERE ") + ExactlyEquals(dialect, asText, QStringLiteral("?"))
                    + QLatin1Char(';'),
                {oldText, newText, oldText}};
    }
    // A binary collation keeps a case-insensitive column collation from matching other rows.
    // "=" ignores trailing spaces; a row that differs only by them gets the same REPLACE result.
    return {QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + f + QStringLiteral(" = REPLACE(") + asText
                + QStringLiteral(", ") + UnicodeLiteral(oldText) + QStringLiteral(", ") + UnicodeLiteral(newText)
                + QStringLiteral(") WHERE ") + ExactlyEquals(dialect, asText, UnicodeLiteral(oldText)) + QLatin1Char(';'),
            {}};
}
