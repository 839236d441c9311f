#pragma once

#include "connectionstring.h"
#include "database.h"

class ReportList;

inline constexpr int kPreviewLimit = 100;

// A catalogue row the table list shows: type exactly "TABLE", and no "SYS" anywhere in the
// upper-cased name.
bool IsListedTable(const CatalogueRow& row);

// Fills the list with the database's user tables, in catalogue order: the bare name for a
// table of the connection's default schema, "schema.name" for any other; each entry carries
// the table it names. The list is emptied only once the catalogue was obtained, so a failed
// connection leaves it as it was.
void ListUserTables(ReportList& list, const ConnectionDetails& details);

// The table the selected entry of a table list names: the schema and name it carries, or
// its text as a bare name for an entry that carries none.
TableName SelectedTable(const ReportList& tables);

// The table's field names in column order; no row is read.
QStringList ReadFieldNames(const ConnectionDetails& details, const TableName& table);

// The field list filled with the table's fields (one yield per field), the preview emptied.
void ListFields(ReportList& fields, ReportList& preview, const ConnectionDetails& details, const TableName& table);

// At most the first 100 values of the field, NULL shown empty, one yield per row.
void ListPreview(ReportList& preview, const ConnectionDetails& details, const TableName& table, const QString& field);
