#pragma once

#include "connectionstring.h"
#include "failure.h"
#include "sqltext.h"
#include "tablename.h"

#include <QSqlDatabase>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class QSqlQuery;
class DbCancelPoint;

// Every failure of the data-access layer, carrying the driver's description text.
class DbError : public Failure {
public:
    using Failure::Failure;
};

struct CatalogueRow {
    QString name;
    QString type;
    QString schema;  // TABLE_SCHEM; empty where the engine has none
};

// One ODBC connection, owned by the operation that created it; closed and removed when it goes.
class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    void setMode(int mode);
    void setCursorLocation(int location);
    void setCommandTimeout(int seconds);
    void setConnectionTimeout(int seconds);

    void open(const QString& connectionString);
    // The one way the program connects with the user's details: their connection string, and
    // what the driver needs besides it for the chosen encryption (see PreparedConnectionString).
    void open(const ConnectionDetails& details);
    // Sent as one plain batch (never prepared), so what it creates outlives the statement.
    // Each returns the number of rows the statement changed (ODBC SQLRowCount; -1 when the
    // driver does not know).
    qint64 execute(const QString& statement);
    // A prepared statement run once with the given values bound in order.
    qint64 execute(const QString& statement, const QVariantList& values);
    std::vector<CatalogueRow> tableCatalogue();
    // The columns that find one row of the table (primary key, or a unique index of non-null
    // columns); empty when there are none.
    QStringList rowKey(const TableName& table);
    // The schema that bare names resolve to (SQL Server's SCHEMA_NAME()); empty where the
    // engine has no schemas.
    QString defaultSchema();
    // A column's declared character type as the server names it, e.g. "varchar(40)" or
    // "varchar(max)", and its collation, e.g. "SQL_Latin1_General_CP1_CI_AS"; both empty where the
    // engine does not say.
    struct ColumnType {
        QString type;
        QString collation;
    };
    ColumnType columnType(const TableName& table, const QString& field);
    void beginTransaction();
    void commit();
    void rollback();
    // The engine's own name (ODBC SQL_DBMS_NAME), e.g. "Microsoft SQL Server" or "SQLite".
    QString dbmsName();
    SqlDialect dialect();
    void close();

    // Safe from any thread: stops the statement running on the connection and refuses every
    // later one and every commit (DbCancelled); a transaction can still be rolled back.
    void cancel();
    bool cancelled() const;
    // Shared with the connection's statements, and with a thread that may cancel them.
    const std::shared_ptr<DbCancelPoint>& cancelPoint() const { return m_cancelPoint; }

    bool isOpen() const;
    int commandTimeout() const { return m_commandTimeout; }
    QSqlDatabase database() const;
    void* nativeHandle() const;

private:
    QString m_name;
    int m_mode = 0;
    int m_cursorLocation = 0;
    int m_commandTimeout = 0;
    int m_connectionTimeout = 0;
    std::shared_ptr<DbCancelPoint> m_cancelPoint;
    void* m_interruptHandle = nullptr;  // see DbCancelPoint::setConnectionInterrupt

    void releaseInterruptHandle();
};

// A statement prepared once and run many times with different bound values.
class DbStatement {
public:
    DbStatement(DbConnection& connection, const QString& statement);
    ~DbStatement();
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    // The number of rows changed, as DbConnection::execute.
    qint64 execute(const QVariantList& values);

private:
    std::unique_ptr<QSqlQuery> m_query;
    std::shared_ptr<DbCancelPoint> m_cancelPoint;
};

// The rows of one SELECT. A static record set reads every row when it opens, so its row
// count is exact before the first row is used; a forward-only one reads as it moves; a
// fields-only one reads no row at all.
class DbRecordSet {
public:
    enum class Cursor { FieldsOnly, ForwardOnly, Static };

    DbRecordSet();
    ~DbRecordSet();
    DbRecordSet(const DbRecordSet&) = delete;
    DbRecordSet& operator=(const DbRecordSet&) = delete;

    void open(const QString& select, DbConnection& connection, Cursor cursor);
    qsizetype recordCount() const;
    bool eof() const;
    void moveNext();
    int fieldCount() const;
    QString fieldName(int index) const;
    QMetaType fieldType(int index) const;
    // The current row's value: text, number, date, or an invalid QVariant for the database null.
    QVariant value(int index = 0) const;
    void close();

private:
    void requireOpen() const;
    void fetchNext();

    std::unique_ptr<QSqlQuery> m_query;
    Cursor m_cursor = Cursor::ForwardOnly;
    QStringList m_fieldNames;
    QList<QMetaType> m_fieldTypes;
    std::vector<QVector<QVariant>> m_rows;  // static cursor only
    qsizetype m_position = 0;
    bool m_eof = true;
    QVector<QVariant> m_current;            // forward-only cursor only
};

// A value as the text the user sees and the case rules work on: Unicode text as the driver
// gave it, the standard text form for other types, the empty text for the database null.
QString ValueAsText(const QVariant& value);
