/*
 * Builds the SQL text that reads a run's column in bounded pieces, for the embedded engine or the
 * server. For a keyed table there are three statements: a first piece of rows whose key holds no
 * null, a next piece after a bound key (its values ordered as NextPieceValues gives), and a count
 * of null-key rows. ValueStatements builds the distinct-value table used with or without a key,
 * and every identifier is quoted per dialect.
 */
#include "piecestatement.h"

namespace {

// On the server a name starting with '#' makes a temporary table local to the session.
const QString kValuesTable = QStringLiteral("#velquor_values");

QString Keys(const QStringList& keyColumns, SqlDialect dialect)
{
    QStringList quoted;
    for (const QString& key : keyColumns)
        quoted << QuoteIdentifier(key, dialect);
    return quoted.join(QStringLiteral(", "));
}

// Every key column holds a value, or (`anyNull`) at least one holds a null.
QString KeyNulls(const QStringList& keyColumns, SqlDialect dialect, bool anyNull)
{
    QStringList tests;
    for (const QString& key : keyColumns)
        tests << QuoteIdentifier(key, dialect) + (anyNull ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
    return QLatin1Char('(') + tests.join(anyNull ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + QLatin1Char(')');
}

// The key after the bound one, in the order of ORDER BY k1, k2, ...: for two columns
// k1 >= ? AND (k1 > ? OR k2 > ?), nested further for more, so that an index on the key
// is entered at the first column.
QString AfterKey(const QStringList& keyColumns, const QList<bool>& codePageKeys, SqlDialect dialect, int from = 0)
{
    const QString key = QuoteIdentifier(keyColumns[from], dialect);
    // QList::value gives false past the list's end, so a missing flag means a plain placeholder,
    // and the CAST is used only on the server.
    const QString value = codePageKeys.value(from) && dialect == SqlDialect::SqlServer
                              ? QStringLiteral("CAST(? AS varchar(max))")
                              : QStringLiteral("?");
    // The last key column uses a strict comparison, so the row holding the bound key itself is not
    // read again.
    if (from == keyColumns.size() - 1)
        return key + QStringLiteral(" > ") + value;
    // Every other column binds two values, >= and >. For three columns this gives k1 >= ? AND (k1
    // > ? OR (k2 >= ? AND (k2 > ? OR (k3 > ?)))), which is five placeholders.
    return key + QStringLiteral(" >= ") + value + QStringLiteral(" AND (") + key + QStringLiteral(" > ") + value
           + QStringLiteral(" OR (") + AfterKey(keyColumns, codePageKeys, dialect, from + 1) + QStringLiteral("))");
}

QString Piece(SqlDialect dialect, const QString& columns, const QString& table, const QString& condition,
              const QString& order, qsizetype rows)
{
    // The embedded engine bounds rows with a trailing LIMIT, the server with TOP (n), and the
    // count enters the text as a literal.
    if (dialect == SqlDialect::Sqlite) {
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT %5;")
            .arg(columns, table, condition, order, QString::number(rows));
    }
    return QStringLiteral("SELECT TOP (%1) %2 FROM %3 WHERE %4 ORDER BY %5;")
        .arg(QString::number(rows), columns, table, condition, order);
}

// The distinct texts of the field, with the rows holding each, into the table of values.
QStringList Snapshot(SqlDialect dialect, const QString& values, const QString& table, const QString& field,
                     const QString& condition)
{
    if (dialect == SqlDialect::Sqlite) {
        // CAST keeps the column's collation: the texts are grouped in binary order whatever it is.
        const QString text = QStringLiteral("CAST(%1 AS TEXT) COLLATE BINARY").arg(field);
        // The table is dropped and made anew each time, so for every snapshot INTEGER PRIMARY KEY
        // numbers the inserted rows again from 1.
        return {QStringLiteral("DROP TABLE IF EXISTS %1;").arg(values),
                QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v TEXT NOT NULL, n INTEGER NOT NULL);")
                    .arg(values),
                QStringLiteral("INSERT INTO %1 (v, n) SELECT %2, count(*) FROM %3 WHERE %4 GROUP BY %2;")
                    .arg(values, text, table, condition)};
    }
    // "=" ignores trailing spaces even in a binary collation: texts group by their length too.
    const QString text = QStringLiteral("CAST(%1 AS nvarchar(max))").arg(field);
    // Drops an earlier table of the session by its tempdb name, then makes it with an identity id
    // and a binary collation on the text.
    return {QStringLiteral("IF OBJECT_ID('tempdb..%1') IS NOT NULL DROP TABLE %1; CREATE TABLE %1 (id bigint "
                           "IDENTITY(1,1) NOT NULL PRIMARY KEY, v nvarchar(max) COLLATE Latin1_General_BIN2 NOT NULL, "
                           "n bigint NOT NULL);")
                .arg(kValuesTable),
            QStringLiteral("INSERT INTO %1 (v, n) SELECT r.v, COUNT_BIG(*) FROM (SELECT %2 COLLATE Latin1_General_BIN2 "
                           "AS v, DATALENGTH(%2) AS d FROM %3 WHERE %4) AS r GROUP BY r.v, r.d;")
                .arg(kValuesTable, text, table, condition)};
}

}  // namespace

ValueTableStatements ValueStatements(SqlDialect dialect, const TableName& table, const QString& field,
                                     const QStringList& keyColumns, const QString& sqliteValuesSchema)
{
    const QString t = QuoteTable(table, dialect);
    const QString f = QuoteIdentifier(field, dialect);
    const QString values = dialect == SqlDialect::Sqlite ? sqliteValuesSchema + QStringLiteral(".velquor_values")
                                                         : kValuesTable;
    const QString hasValue = f + QStringLiteral(" IS NOT NULL");
    ValueTableStatements statements;
    statements.snapshot = Snapshot(dialect, values, t, f, hasValue);
    if (!keyColumns.isEmpty()) {
        // Only a table with a key has null-key rows to read by value, so without a key
        // nullKeySnapshot stays empty.
        statements.nullKeySnapshot = Snapshot(dialect, values, t, f,
                                              hasValue + QStringLiteral(" AND ") + KeyNulls(keyColumns, dialect, true));
    }
    // COALESCE turns the NULL that MAX and SUM give over an empty table into 0, so the one row
    // always reads as three numbers.
    statements.size = QStringLiteral("SELECT COUNT(*), COALESCE(MAX(id), 0), COALESCE(SUM(n), 0) FROM %1;").arg(values);
    // BETWEEN includes both ends, so ids 1 to 500 read at most 500 values.
    statements.chunk = QStringLiteral("SELECT v, n FROM %1 WHERE id BETWEEN ? AND ? ORDER BY id;").arg(values);
    return statements;
}

PieceStatements PieceTableStatements(SqlDialect dialect, const TableName& table, const QString& field,
                                     const QStringList& keyColumns, const QList<bool>& codePageKeys, qsizetype pieceRows)
{
    const bool sqlite = dialect == SqlDialect::Sqlite;
    const QString t = QuoteTable(table, dialect);
    const QString f = QuoteIdentifier(field, dialect);
    PieceStatements statements;
    // COUNT_BIG returns a bigint, so a count beyond the int range still fits.
    statements.count = (sqlite ? QStringLiteral("SELECT count(*) FROM ") : QStringLiteral("SELECT COUNT_BIG(*) FROM "))
                       + t + QLatin1Char(';');
    const QString selected = keyColumns.isEmpty() ? f : f + QStringLiteral(", ") + Keys(keyColumns, dialect);
    statements.columns = sqlite ? QStringLiteral("SELECT %1 FROM %2 LIMIT 0;").arg(selected, t)
                                : QStringLiteral("SELECT TOP 0 %1 FROM %2;").arg(selected, t);
    statements.values = ValueStatements(dialect, table, field, keyColumns);
    // Without a key only the count, the column types and the table of values apply, and the piece
    // statements stay empty.
    if (keyColumns.isEmpty())
        return statements;
    const QString order = Keys(keyColumns, dialect);
    statements.firstPiece = Piece(dialect, selected, t, KeyNulls(keyColumns, dialect, false), order, pieceRows);
    statements.nextPiece = Piece(dialect, selected, t, AfterKey(keyColumns, codePageKeys, dialect), order, pieceRows);
    statements.nullKeyCount = (sqlite ? QStringLiteral("SELECT count(*) FROM ") : QStringLiteral("SELECT COUNT_BIG(*) FROM "))
                              + t + QStringLiteral(" WHERE ") + KeyNulls(keyColumns, dialect, true) + QLatin1Char(';');
    return statements;
}

QList<int> NextPieceValues(int keyColumns)
{
    // Mirrors AfterKey: every column but the last binds twice and the last once. For three columns
    // this gives 0, 0, 1, 1, 2.
    QList<int> values;
    for (int k = 0; k < keyColumns; ++k) {
        values << k;
        if (k < keyColumns - 1)
            values << k;
    }
    return values;
}
