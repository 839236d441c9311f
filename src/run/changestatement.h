#pragma once

#include <QString>
#include <QVariantList>

// The SQL forms that differ between the engines the program talks to, chosen from the
// connected engine's own name (ODBC SQL_DBMS_NAME).
enum class SqlDialect { SqlServer, Sqlite };
SqlDialect DialectFromDbmsName(const QString& dbmsName);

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

// The run's SELECT of the field.
QString ColumnSelect(const QString& table, const QString& field);
