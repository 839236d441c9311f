#pragma once

#include <QString>
#include <QVariantList>

#include "sqltext.h"


// A statement with the values it binds, in order. With no values the texts are literals in it.
struct BoundStatement {
    QString text;
    QVariantList values;
};

// The UPDATE that sets one value of the field from its old text to its new text. It changes
// only the rows whose current value equals the old text exactly (case-, accent- and
// width-sensitive), so a row is never touched by another row's statement, and it works on
// full-length Unicode text, so values keep every character.
BoundStatement ChangeStatement(SqlDialect dialect, const QString& table, const QString& field, const QString& oldText,
                               const QString& newText);

// The run's SELECT of the field, followed by the columns that find each row.
QString ColumnSelect(SqlDialect dialect, const QString& table, const QString& field,
                     const QStringList& keyColumns = {});

// Prepared once, run per row with the values old, new, the row's key values, old: sets the
// field of the one row with that key, and only while its value still equals the old text.
QString KeyedChangeStatement(SqlDialect dialect, const QString& table, const QString& field,
                             const QStringList& keyColumns);

// A batch of new texts goes into a temporary table with one multi-row INSERT per chunk, and
// one joined UPDATE then sets every row of the batch whose value still equals its old text
// exactly. With key columns each temporary row is (key values..., old, new) and finds its
// row by key; without, each is a distinct (old, new) pair and finds every row holding old.
struct BatchStatements {
    QString create;
    QString clear;
    QString update;
    int columns = 0;  // values per temporary row: the key columns, old, new

    // INSERT of `rows` temporary rows, values bound row after row.
    QString insert(int rows) const;
    QString insertHead;
};
BatchStatements BatchTableStatements(SqlDialect dialect, const QString& table, const QString& field,
                                     const QStringList& keyColumns);
