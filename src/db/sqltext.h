#pragma once

#include <QString>

// The SQL forms that differ between the engines the program talks to, chosen from the
// connected engine's own name (ODBC SQL_DBMS_NAME). SQL Server's forms are the product's;
// SQLite is the embedded engine of the demo and the tests.
enum class SqlDialect { SqlServer, Sqlite };
SqlDialect DialectFromDbmsName(const QString& dbmsName);

// A table or field name quoted for the engine, safe for every name the catalogue lists:
// between square brackets with "]" doubled on SQL Server; SQLite has no escape inside
// brackets, so there it goes between grave accents with "`" doubled (not double quotes,
// which SQLite reads as a text literal when no such column exists).
QString QuoteIdentifier(const QString& name, SqlDialect dialect = SqlDialect::SqlServer);

// Text between single quotes with every single quote doubled.
QString QuoteLiteral(const QString& text);
