#pragma once

#include <QString>
#include <QVariantList>

#include "sqltext.h"
#include "tablename.h"

// A statement with the values it binds, in order. With no values the texts are literals in it.
struct BoundStatement {
    QString text;
    QVariantList values;
};

// How the field keeps its characters: as Unicode, or in the code page of a collation (char,
// varchar and text columns on SQL Server), where a letter the code page lacks would be stored
// as "?". Type and collation are the column's own as the server names them ("varchar(40)",
// "SQL_Latin1_General_CP1_CI_AS"); empty means varchar(max) and the database's default.
struct FieldStorage {
    bool codePage = false;
    QString type;
    QString collation;
};

// The UPDATE that sets one value of the field from its old text to its new text. It changes
// only the rows whose current value equals the old text exactly (case-, accent-, width- and
// trailing-space-sensitive), so a row is never touched by another row's statement, and it
// works on full-length Unicode text, so values keep every character.
BoundStatement ChangeStatement(SqlDialect dialect, const TableName& table, const QString& field, const QString& oldText,
                               const QString& newText);

// The run's SELECT of the field, followed by the columns that find each row.
QString ColumnSelect(SqlDialect dialect, const TableName& table, const QString& field,
                     const QStringList& keyColumns = {});

// Prepared once, run per row with the values of KeyedChangeValues: sets the field of the one
// row with that key, and only while its value still equals the old text exactly.
QString KeyedChangeStatement(SqlDialect dialect, const TableName& table, const QString& field,
                             const QStringList& keyColumns);
QVariantList KeyedChangeValues(SqlDialect dialect, const QString& oldText, const QString& newText,
                               const QVariantList& keyValues);

// A batch of new texts goes into a temporary table with one multi-row INSERT per chunk, and
// one joined UPDATE then sets every row of the batch whose value still equals its old text
// exactly. With key columns each temporary row is (key values..., old, new) and finds its
// row by key; without, each is a distinct (old, new) pair and finds every row holding old.
// For a field with a code page, each temporary row also holds its new text as stored in a
// column of the field's own type and collation (`fit`, set by the server itself): the UPDATE
// leaves out every row whose new text did not come back unchanged. `refused` lists, for every
// row whose new text changed on the server or holds anything beyond printable ASCII (which
// every code page has), its old text, the stored text and whether it came back unchanged on
// the server: read back, the stored text must still equal the new text, since an engine may
// keep the letter and lose it only on its way to the client. `forget` (old text bound twice)
// leaves a temporary row's text out of the UPDATE. `insertJson` fills the temporary table from
// one JSON text of rows (JsonRows) in a single statement, where the server takes JSON apart
// (`jsonProbe` runs only where it does: SQL Server 2016 and later at compatibility level 130).
// With `firstKeyRange` (a T-SQL server, a first key column that MIN and MAX take: not bit), the
// keyed UPDATE also keeps to the range of the batch's first key values, so that the server seeks
// the batch's rows by the table's key instead of reading the whole table for each batch.
struct BatchStatements {
    QString create;  // one plain batch: a temporary table made by a prepared call would end with it
    QString clear;
    QString update;
    QString fit;      // empty when the field keeps Unicode
    QString refused;  // empty when the field keeps Unicode
    QString forget;   // empty when the field keeps Unicode
    QString insertJson;
    QString jsonProbe;
    int columns = 0;  // values per temporary row: the key columns, old, new

    // INSERT of `rows` temporary rows, values bound row after row.
    QString insert(int rows) const;
    QString insertHead;
};
BatchStatements BatchTableStatements(SqlDialect dialect, const TableName& table, const QString& field,
                                     const QStringList& keyColumns, const FieldStorage& storage = {},
                                     bool firstKeyRange = false);

// Run inside a batch's transaction after its UPDATE: the key values (k0, k1, ...) of every
// temporary row whose table row does not now hold the temporary row's new text exactly (left
// alone because it no longer held the old text, or gone). Only for key columns.
QString UnchangedBatchRows(SqlDialect dialect, const TableName& table, const QString& field,
                           const QStringList& keyColumns);
// The same before the UPDATE, of the old text: the key values of every temporary row whose table
// row no longer holds the old text exactly, and which the UPDATE will leave alone.
QString ChangedBatchRows(SqlDialect dialect, const TableName& table, const QString& field,
                         const QStringList& keyColumns);
