#include "changestatement.h"

#include "sqltext.h"

#include <QRegularExpression>

namespace {

QString UnicodeLiteral(const QString& text)
{
    return QLatin1Char('N') + QuoteLiteral(text);
}

const QString kRowsTable = QStringLiteral("#velquor_case_rows");

}  // namespace

QString ColumnSelect(SqlDialect dialect, const TableName& table, const QString& field, const QStringList& keyColumns)
{
    QString columns = QuoteIdentifier(field, dialect);
    for (const QString& key : keyColumns)
        columns += QStringLiteral(", ") + QuoteIdentifier(key, dialect);
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + QuoteTable(table, dialect);
}

namespace {

// The field as full-length Unicode text, and the exact comparison of it with a value.
QString FieldAsText(SqlDialect dialect, const QString& field)
{
    return QStringLiteral("CAST(") + field
           + (dialect == SqlDialect::Sqlite ? QStringLiteral(" AS TEXT)") : QStringLiteral(" AS nvarchar(max))"));
}

// On SQL Server "=" ignores trailing spaces and the column's collation may ignore case: a
// binary collation and equal lengths make it exact. SQLite's binary "=" already is.
QString ExactlyEquals(SqlDialect dialect, const QString& text, const QString& value, const QString& valueAgain)
{
    if (dialect == SqlDialect::Sqlite)
        return text + QStringLiteral(" = ") + value + QStringLiteral(" COLLATE BINARY");
    return text + QStringLiteral(" COLLATE Latin1_General_BIN2 = ") + value + QStringLiteral(" AND DATALENGTH(") + text
           + QStringLiteral(") = DATALENGTH(") + valueAgain + QLatin1Char(')');
}

// A collation name as it may stand in a statement: the server's own names are letters, digits
// and underscores; anything else falls back to the database's default.
QString CollateClause(const QString& collation)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plainName.match(collation).hasMatch() ? QStringLiteral(" COLLATE ") + collation : QString();
}

// The field's own type and collation, for a column that holds what the field would hold.
QString FieldDeclaration(const FieldStorage& storage)
{
    static const QRegularExpression plainType(QStringLiteral("^(char|varchar|text)(\\((\\d{1,4}|max)\\))?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString type = plainType.match(storage.type).hasMatch() ? storage.type : QStringLiteral("varchar(max)");
    return type + CollateClause(storage.collation);
}

// The condition that the new text came back unchanged from the field's own type.
QString CameBackUnchanged(const QString& fit, const QString& value)
{
    const QString asText = QStringLiteral("CAST(") + fit + QStringLiteral(" AS nvarchar(max))");
    return fit + QStringLiteral(" IS NOT NULL AND ") + asText + QStringLiteral(" COLLATE Latin1_General_BIN2 = ") + value
           + QStringLiteral(" AND DATALENGTH(") + asText + QStringLiteral(") = DATALENGTH(") + value + QLatin1Char(')');
}

}  // namespace

QString KeyedChangeStatement(SqlDialect dialect, const TableName& table, const QString& field,
                             const QStringList& keyColumns)
{
    const QString f = QuoteIdentifier(field, dialect);
    const QString asText = FieldAsText(dialect, f);
    QString where;
    for (const QString& key : keyColumns)
        where += QuoteIdentifier(key, dialect) + QStringLiteral(" = ? AND ");
    return QStringLiteral("UPDATE ") + QuoteTable(table, dialect) + QStringLiteral(" SET ") + f
           + QStringLiteral(" = ? WHERE ") + where + ExactlyEquals(dialect, asText, QStringLiteral("?"), QStringLiteral("?"))
           + QLatin1Char(';');
}

QVariantList KeyedChangeValues(SqlDialect dialect, const QString& oldText, const QString& newText,
                               const QVariantList& keyValues)
{
    QVariantList values{newText};
    values += keyValues;
    values << oldText;
    if (dialect != SqlDialect::Sqlite)
        values << oldText;  // the length comparison
    return values;
}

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

BatchStatements BatchTableStatements(SqlDialect dialect, const TableName& table, const QString& field,
                                     const QStringList& keyColumns, const FieldStorage& storage, bool firstKeyRange)
{
    const QString t = QuoteTable(table, dialect);
    const QString f = QuoteIdentifier(field, dialect);
    const bool sqlite = dialect == SqlDialect::Sqlite;
    const QString rowsTable = sqlite ? QStringLiteral("temp.velquor_case_rows") : kRowsTable;
    QStringList keys;  // the temporary table's key columns
    for (int k = 0; k < keyColumns.size(); ++k)
        keys << QuoteIdentifier(QStringLiteral("k%1").arg(k), dialect);
    const QString oldColumn = QuoteIdentifier(QStringLiteral("old"), dialect);
    const QString newColumn = QuoteIdentifier(QStringLiteral("new"), dialect);
    const QString fitColumn = QuoteIdentifier(QStringLiteral("fit"), dialect);
    const bool codePage = storage.codePage && !sqlite;

    BatchStatements statements;
    statements.columns = int(keyColumns.size()) + 2;
    statements.clear = QStringLiteral("DELETE FROM ") + rowsTable + QLatin1Char(';');
    const QStringList rowColumns = keys + QStringList{oldColumn, newColumn};
    const QString insertInto = QStringLiteral("INSERT INTO ") + rowsTable + QStringLiteral(" (")
                               + rowColumns.join(QStringLiteral(", ")) + QStringLiteral(") ");
    // That engine's ODBC driver keeps only a statement that starts with SELECT or WITH prepared
    // between executions and parses any other again each time: a chunk of 500 rows would be
    // parsed anew for every chunk. The empty WITH costs the engine nothing.
    statements.insertHead = (sqlite ? QStringLiteral("WITH velquor_chunk AS (SELECT 1) ") : QString()) + insertInto
                            + QStringLiteral("VALUES ");
    // Value i of the flat JSON array is column i % n of temporary row i / n.
    const int n = int(rowColumns.size());
    const QString position = sqlite ? QStringLiteral("key") : QStringLiteral("v.n");
    QStringList fromJson;
    for (int i = 0; i < n; ++i) {
        fromJson << QStringLiteral("MAX(CASE WHEN %1 %2 %3 = %4 THEN %5 END)")
                        .arg(position, QStringLiteral("%"), QString::number(n), QString::number(i),
                             sqlite ? QStringLiteral("value") : QStringLiteral("v.[value]"));
    }
    if (sqlite) {
        statements.insertJson = insertInto + QStringLiteral("SELECT ") + fromJson.join(QStringLiteral(", "))
                                + QStringLiteral(" FROM json_each(?) GROUP BY key / %1;").arg(n);
        statements.jsonProbe = QStringLiteral("SELECT COUNT(*) FROM json_each('[1]');");
    } else {
        // Each value arrives as text and takes its temporary column's own type as it is stored.
        statements.insertJson = insertInto + QStringLiteral("SELECT ") + fromJson.join(QStringLiteral(", "))
                                + QStringLiteral(" FROM (SELECT CAST([key] AS int) AS n, [value] FROM OPENJSON(?)) AS v "
                                                 "GROUP BY v.n / %1;")
                                      .arg(n);
        statements.jsonProbe = QStringLiteral("SELECT COUNT(*) FROM OPENJSON(N'[1]');");
    }

    QString keyMatch;
    for (int k = 0; k < keyColumns.size(); ++k)
        keyMatch += QStringLiteral("t.") + QuoteIdentifier(keyColumns[k], dialect) + QStringLiteral(" = p.") + keys[k]
                    + QStringLiteral(" AND ");
    const QString asText = FieldAsText(dialect, QStringLiteral("t.") + f);
    const QString pOld = QStringLiteral("p.") + oldColumn;
    const QString pNew = QStringLiteral("p.") + newColumn;
    if (sqlite) {
        // Rows by key need no index of their own: the UPDATE reads them in turn and finds each
        // row of the table through its key. Texts found by value are looked up as the table is
        // read.
        statements.create = keys.isEmpty()
                                ? QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS velquor_case_rows (") + oldColumn
                                      + QStringLiteral(" TEXT NOT NULL, ") + newColumn
                                      + QStringLiteral(" TEXT NOT NULL, PRIMARY KEY (") + oldColumn
                                      + QStringLiteral(")) WITHOUT ROWID;")
                                : QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS velquor_case_rows (")
                                      + keys.join(QStringLiteral(", ")) + QStringLiteral(", ") + oldColumn
                                      + QStringLiteral(" TEXT NOT NULL, ") + newColumn + QStringLiteral(" TEXT NOT NULL);");
        statements.update = QStringLiteral("UPDATE ") + t + QStringLiteral(" AS t SET ") + f + QStringLiteral(" = ")
                            + pNew + QStringLiteral(" FROM ") + rowsTable + QStringLiteral(" AS p WHERE ") + keyMatch
                            + QStringLiteral("typeof(t.") + f + QStringLiteral(") = 'text' AND ")
                            + ExactlyEquals(dialect, asText, pOld, pOld) + QLatin1Char(';');
        return statements;
    }
    // One column per ALTER TABLE: the form every T-SQL engine takes. The key columns keep their
    // own types: an empty SELECT INTO copies them (the UNION keeps an identity property from
    // coming along).
    const QString addTextColumns = QStringLiteral("ALTER TABLE ") + kRowsTable + QStringLiteral(" ADD ") + oldColumn
                                   + QStringLiteral(" nvarchar(max) COLLATE Latin1_General_BIN2 NOT NULL; ")
                                   + QStringLiteral("ALTER TABLE ") + kRowsTable + QStringLiteral(" ADD ") + newColumn
                                   + QStringLiteral(" nvarchar(max) NOT NULL;")
                                   + (codePage ? QStringLiteral(" ALTER TABLE ") + kRowsTable + QStringLiteral(" ADD ")
                                                     + fitColumn + QLatin1Char(' ') + FieldDeclaration(storage)
                                                     + QStringLiteral(" NULL;")
                                               : QString());
    if (keyColumns.isEmpty()) {
        statements.create = QStringLiteral("IF OBJECT_ID('tempdb..#velquor_case_rows') IS NULL CREATE TABLE ")
                            + kRowsTable + QStringLiteral(" (") + oldColumn
                            + QStringLiteral(" nvarchar(max) COLLATE Latin1_General_BIN2 NOT NULL, ") + newColumn
                            + QStringLiteral(" nvarchar(max) NOT NULL")
                            + (codePage ? QStringLiteral(", ") + fitColumn + QLatin1Char(' ') + FieldDeclaration(storage)
                                              + QStringLiteral(" NULL")
                                        : QString())
                            + QStringLiteral(");");
    } else {
        QStringList selected;
        for (int k = 0; k < keyColumns.size(); ++k)
            selected << QuoteIdentifier(keyColumns[k], dialect) + QStringLiteral(" AS ") + keys[k];
        const QString top = QStringLiteral("SELECT TOP 0 ") + selected.join(QStringLiteral(", "));
        statements.create = QStringLiteral("IF OBJECT_ID('tempdb..#velquor_case_rows') IS NULL BEGIN ") + top
                            + QStringLiteral(" INTO ") + kRowsTable + QStringLiteral(" FROM ") + t
                            + QStringLiteral(" UNION ALL ") + top + QStringLiteral(" FROM ") + t + QStringLiteral("; ")
                            + addTextColumns + QStringLiteral(" END;");
    }
    QString fits;
    if (codePage) {
        // The server converts as it would when storing into the field itself (a CAST does not
        // convert alike on every engine).
        const QString unchanged = CameBackUnchanged(QStringLiteral("p.") + fitColumn, pNew);
        fits = QStringLiteral(" AND ") + unchanged;
        statements.fit = QStringLiteral("UPDATE ") + kRowsTable + QStringLiteral(" SET ") + fitColumn
                         + QStringLiteral(" = ") + newColumn + QLatin1Char(';');
        statements.refused = QStringLiteral("SELECT ") + pOld + QStringLiteral(", p.") + fitColumn
                             + QStringLiteral(", CASE WHEN ") + unchanged + QStringLiteral(" THEN 1 ELSE 0 END FROM ")
                             + kRowsTable + QStringLiteral(" AS p WHERE NOT (") + unchanged + QStringLiteral(") OR ") + pNew
                             + QStringLiteral(" COLLATE Latin1_General_BIN2 LIKE N'%[^ -~]%';");
        statements.forget = QStringLiteral("UPDATE ") + kRowsTable + QStringLiteral(" SET ") + fitColumn
                            + QStringLiteral(" = NULL WHERE ") + oldColumn + QStringLiteral(" = ? AND DATALENGTH(")
                            + oldColumn + QStringLiteral(") = DATALENGTH(?);");
    }
    QString range;
    if (firstKeyRange && !keys.isEmpty()) {
        // Implied by the join; there only to let the server seek (without it, a planner that
        // knows nothing of the temporary table reads the whole table for every batch).
        range = QStringLiteral(" WHERE t.%1 BETWEEN (SELECT MIN(%2) FROM %3) AND (SELECT MAX(%2) FROM %3)")
                    .arg(QuoteIdentifier(keyColumns.first(), dialect), keys.first(), kRowsTable);
    }
    statements.update = QStringLiteral("UPDATE t SET ") + f + QStringLiteral(" = ") + pNew + QStringLiteral(" FROM ")
                        + t + QStringLiteral(" AS t INNER JOIN ") + kRowsTable + QStringLiteral(" AS p ON ") + keyMatch
                        + ExactlyEquals(dialect, asText, pOld, pOld) + fits + range + QLatin1Char(';');
    return statements;
}

BoundStatement ChangeStatement(SqlDialect dialect, const TableName& table, const QString& field,
                               const QString& oldText, const QString& newText)
{
    const QString t = QuoteTable(table, dialect);
    const QString f = QuoteIdentifier(field, dialect);
    const QString asText = FieldAsText(dialect, f);
    // The new text is set whole: a server's REPLACE may read escapes in it (Babelfish's does).
    if (dialect == SqlDialect::Sqlite) {
        // This engine's driver mangles characters outside the Basic Multilingual Plane inside
        // SQL text, so the texts travel as bound values.
        return {QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + f + QStringLiteral(" = ? WHERE ")
                    + ExactlyEquals(dialect, asText, QStringLiteral("?"), {}) + QLatin1Char(';'),
                {newText, oldText}};
    }
    const QString oldLiteral = UnicodeLiteral(oldText);
    return {QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + f + QStringLiteral(" = ") + UnicodeLiteral(newText)
                + QStringLiteral(" WHERE ") + ExactlyEquals(dialect, asText, oldLiteral, oldLiteral) + QLatin1Char(';'),
            {}};
}

namespace {

// The key values of the temporary rows whose table row does not hold the text of their column
// `text` exactly.
QString BatchRowsNotHolding(SqlDialect dialect, const TableName& table, const QString& field,
                            const QStringList& keyColumns, const QString& text)
{
    const bool sqlite = dialect == SqlDialect::Sqlite;
    const QString rowsTable = sqlite ? QStringLiteral("temp.velquor_case_rows") : kRowsTable;
    const QString f = QuoteIdentifier(field, dialect);
    const QString pText = QStringLiteral("p.") + QuoteIdentifier(text, dialect);
    QStringList keys;
    QString keyMatch;
    for (int k = 0; k < keyColumns.size(); ++k) {
        const QString key = QStringLiteral("p.") + QuoteIdentifier(QStringLiteral("k%1").arg(k), dialect);
        keys << key;
        keyMatch += QStringLiteral("t.") + QuoteIdentifier(keyColumns[k], dialect) + QStringLiteral(" = ") + key
                    + QStringLiteral(" AND ");
    }
    const QString asText = FieldAsText(dialect, QStringLiteral("t.") + f);
    // The same test as the batch's UPDATE makes of the old text.
    const QString isText = sqlite ? QStringLiteral("typeof(t.") + f + QStringLiteral(") = 'text' AND ") : QString();
    return QStringLiteral("SELECT ") + keys.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + rowsTable
           + QStringLiteral(" AS p WHERE NOT EXISTS (SELECT 1 FROM ") + QuoteTable(table, dialect)
           + QStringLiteral(" AS t WHERE ") + keyMatch + isText + ExactlyEquals(dialect, asText, pText, pText)
           + QStringLiteral(");");
}

}  // namespace

QString UnchangedBatchRows(SqlDialect dialect, const TableName& table, const QString& field,
                           const QStringList& keyColumns)
{
    return BatchRowsNotHolding(dialect, table, field, keyColumns, QStringLiteral("new"));
}

QString ChangedBatchRows(SqlDialect dialect, const TableName& table, const QString& field,
                         const QStringList& keyColumns)
{
    return BatchRowsNotHolding(dialect, table, field, keyColumns, QStringLiteral("old"));
}
