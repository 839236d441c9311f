#pragma once

#include "database.h"

class QSqlQuery;

// The driver's description of the last failure on a native handle (SQL_HANDLE_STMT = 3,
// SQL_HANDLE_DBC = 2).
QString OdbcDiagnostics(short handleType, void* handle);

// Catalogue and driver calls that Qt's ODBC driver does not offer, made on its native handles.
std::vector<CatalogueRow> ReadTableCatalogue(void* connectionHandle);
QString ReadDbmsName(void* connectionHandle);
void SetQueryTimeout(QSqlQuery& preparedQuery, int seconds);

// The columns that find one row of the table: its primary key, or else a unique index whose
// columns are all declared non-null; empty when it has neither.
QStringList ReadRowKey(void* connectionHandle, const QString& table);
