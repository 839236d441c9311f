#pragma once

#include "sqltext.h"

#include <QString>

#include <utility>

// A table as the catalogue names it: the schema it belongs to (empty where the engine has
// none, or where only a bare name is known) and its own name. A table is never found by
// splitting a text at ".": both parts come from the catalogue.
struct TableName {
    QString schema;
    QString name;

    TableName() = default;
    // A bare name: the table the server finds under it (the connection's default schema first).
    TableName(QString bareName) : name(std::move(bareName)) {}
    TableName(const char* bareName) : name(QString::fromUtf8(bareName)) {}
    TableName(QString schemaName, QString tableName) : schema(std::move(schemaName)), name(std::move(tableName)) {}

    friend bool operator==(const TableName&, const TableName&) = default;
};

// The table in a statement: "[schema].[name]", or "[name]" without a schema (each part quoted
// as QuoteIdentifier does).
QString QuoteTable(const TableName& table, SqlDialect dialect = SqlDialect::SqlServer);

// The table's entry in the table list: the bare name in the connection's default schema (or
// without a schema), "schema.name" in any other.
QString TableListText(const TableName& table, const QString& defaultSchema);
