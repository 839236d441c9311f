#pragma once

#include "database.h"

class QSqlQuery;

// The driver's description of the last failure on a native handle (SQL_HANDLE_STMT = 3,
// SQL_HANDLE_DBC = 2).
QString OdbcDiagnostics(short handleType, void* handle);

// A new statement handle on the connection, with the query time-out applied when one is given;
// the caller frees it. Throws DbError with the driver's description when none can be made.
void* NewStatementHandle(void* connectionHandle, int queryTimeoutSeconds = 0);

// Catalogue and driver calls that Qt's ODBC driver does not offer, made on its native handles.
std::vector<CatalogueRow> ReadTableCatalogue(void* connectionHandle);
QString ReadDbmsName(void* connectionHandle);
void SetQueryTimeout(QSqlQuery& preparedQuery, int seconds);

// The columns that find one row of the table: its primary key, or else a unique index whose
// columns are all declared non-null; empty when it has neither.
QStringList ReadRowKey(void* connectionHandle, const TableName& table);

// Back to committing every statement on its own, whatever became of the transaction.
void RestoreAutocommit(void* connectionHandle);

class DbCancelPoint;
// Runs a statement as one plain batch (SQLExecDirect, no parameters), cancellable through the
// point when one is given; its results are dropped. The rows it changed, summed over the
// batch's statements (-1 when the driver does not know).
qint64 ExecuteDirect(void* connectionHandle, const QString& statement, int queryTimeoutSeconds,
                     DbCancelPoint* cancelPoint = nullptr);
// The first row of a query, each column as text (empty for a null); empty for no row.
QStringList ReadFirstRow(void* connectionHandle, const QString& query, int queryTimeoutSeconds);
