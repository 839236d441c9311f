#pragma once

#include "sqltext.h"
#include "tablename.h"

#include <QList>
#include <QString>
#include <QStringList>

// The statements that read a run's column a bounded piece at a time, so that the run holds no
// more than a few pieces whatever the table's size.
//
// A table with a key is read in the key's order, each piece after the last key of the one
// before (keyset paging, TOP or LIMIT per engine); its rows with a null in the key cannot be
// paged so and are read by value afterwards. Without a key, each distinct text of the field is
// found once: the server groups the column into a table of the run's own of (id, text, rows
// holding it) in one pass, which is then read by ranges of id. Texts group exactly as the run
// compares them: binary, trailing spaces included.
// The table of distinct values of a run by value, and how it is read.
struct ValueTableStatements {
    // Run one after the other: the distinct texts of the field into the table of values, of
    // every row (snapshot) or of the rows whose key holds a null (nullKeySnapshot).
    QStringList snapshot;
    QStringList nullKeySnapshot;
    QString size;   // one row: values, the highest id, the rows they stand for
    QString chunk;  // the values with ids from the first bound one to the second, by id
};

struct PieceStatements {
    QString count;     // one row: the table's rows
    QString columns;   // no row: the field and the key columns, for their types
    QString firstPiece;  // the first rows in key order; rows with a null in the key left out
    // The next rows after a key, its values bound as nextPieceValues() orders them.
    QString nextPiece;
    QString nullKeyCount;  // one row: the rows whose key holds a null
    ValueTableStatements values;  // on the embedded engine in its temporary schema
};

// `codePageKeys` says, per key column, whether it keeps a code page (char, varchar): its bound
// value is then compared in the column's own type, so that the comparison orders as the
// column's index does.
PieceStatements PieceTableStatements(SqlDialect dialect, const TableName& table, const QString& field,
                                     const QStringList& keyColumns, const QList<bool>& codePageKeys, qsizetype pieceRows);

// The statements of the table of values alone. On the embedded engine it is made in the schema
// named: the connection's temporary one, or a database it has attached.
ValueTableStatements ValueStatements(SqlDialect dialect, const TableName& table, const QString& field,
                                     const QStringList& keyColumns,
                                     const QString& sqliteValuesSchema = QStringLiteral("temp"));

// For each value nextPiece binds, the key column (0-based) of the last row it takes.
QList<int> NextPieceValues(int keyColumns);
