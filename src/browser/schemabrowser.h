#pragma once

#include "connectionstring.h"
#include "database.h"

class ReportList;

inline constexpr int kPreviewLimit = 100;

// A catalogue row the table list shows: type exactly "TABLE", and no "SYS" anywhere in the
// upper-cased name.
bool IsListedTable(const CatalogueRow& row);

// Fills the list with the database's user tables, in catalogue order. The list is emptied
// only once the catalogue was obtained, so a failed connection leaves it as it was.
void ListUserTables(ReportList& list, const ConnectionDetails& details);

// The table's field names in column order; no row is read.
QStringList ReadFieldNames(const ConnectionDetails& details, const QString& table);

// The field list filled with the table's fields (one yield per field), the preview emptied.
void ListFields(ReportList& fields, ReportList& preview, const ConnectionDetails& details, const QString& table);

// At most the first 100 values of the field, NULL shown empty, one yield per row.
void ListPreview(ReportList& preview, const ConnectionDetails& details, const QString& table, const QString& field);
