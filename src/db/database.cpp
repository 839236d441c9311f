/*
 * A data-access layer over Qt's ODBC driver. Each DbConnection registers its own named QODBC
 * database and opens it with a connection string plus connect options. Statements go out either as
 * direct batches through native ODBC helpers or as prepared QSqlQuery objects. Prepared runs are
 * registered with the connection's shared DbCancelPoint while they execute, and the cancel point
 * is consulted before direct batches and commits. DbStatement and DbRecordSet borrow the
 * connection's QSqlDatabase; DbRecordSet either buffers every row on open or fetches one row at a
 * time. Failures become DbError carrying the driver's text.
 */
#include "database.h"

#include "freetdsconf.h"
#include "odbcnative.h"
#include "statementcancel.h"

#include <QAtomicInteger>
#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sql.h>

namespace {

// Uses the database-side text when there is any, otherwise the Qt driver's text; both are trimmed
// of surrounding whitespace.
QString DescriptionOf(const QSqlError& error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.text().trimmed() : database;
}

// Qt keeps one registry of named databases for the process, so each DbConnection needs a name of
// its own. The atomic counter keeps names distinct even when connections are made on several
// threads; because it is pre-incremented, the first name ends in 1.
QString NextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("velquor-%1").arg(++counter);
}

// 0 is ADO's "unspecified"; 1 read, 2 write, 3 read/write and above are share modes we leave alone.
QString AccessModeOption(int mode)
{
    if (mode == 1)
        return QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
    if (mode == 2 || mode == 3)
        return QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_WRITE");
    // An empty option adds nothing to the connect options, so the driver's default access mode
    // stands.
    return {};
}

// The ODBC statement handle of a prepared query, or nullptr.
void* QueryHandle(const QSqlQuery& query)
{
    if (!query.result())
        return nullptr;
    const QVariant handle = query.result()->handle();
    // The driver's result exposes its statement handle as a QVariant that wraps a pointer; the
    // stored pointer is read out directly.
    return handle.isValid() ? *static_cast<void* const*>(handle.constData()) : nullptr;
}

// Runs a prepared query where the connection's cancel point can stop it.
qint64 RunQuery(QSqlQuery& query, DbCancelPoint& cancelPoint)
{
    // The guard spans exactly the exec() call. Leaving the scope, including through the throw
    // below, ends it.
    const DbCancelPoint::Running running(cancelPoint, QueryHandle(query));
    if (!query.exec())
        throw DbError(DescriptionOf(query.lastError()));
    return query.numRowsAffected();
}

}  // namespace

// Registers an unopened QODBC database under a fresh name; nothing connects until open(). When the
// plugin is missing it throws before registering anything, so no destructor runs for a half-made
// object.
DbConnection::DbConnection()
    : m_name(NextConnectionName())
    , m_cancelPoint(std::make_shared<DbCancelPoint>())
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        throw DbError(QStringLiteral("The ODBC data-access driver (QODBC) is not available."));
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
}

DbConnection::~DbConnection()
{
    // Closing comes before removeDatabase, so the registry entry is dropped only after the
    // connection and its interrupt statement are freed.
    close();
    QSqlDatabase::removeDatabase(m_name);
}

void DbConnection::setMode(int mode) { m_mode = mode; }
void DbConnection::setCursorLocation(int location) { m_cursorLocation = location; }
void DbConnection::setCommandTimeout(int seconds) { m_commandTimeout = seconds; }
void DbConnection::setConnectionTimeout(int seconds) { m_connectionTimeout = seconds; }

QSqlDatabase DbConnection::database() const
{
    // Passing false means that looking the database up never opens it as a side effect.
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isOpen() const
{
    return database().isOpen();
}

// Returns the driver's connection handle as a raw pointer for the native ODBC helpers. It throws
// when the database is closed, so the helpers are never handed a closed connection.
void* DbConnection::nativeHandle() const
{
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || !isOpen())
        throw DbError(QStringLiteral("The connection is not open."));
    return *static_cast<void* const*>(handle.constData());
}

void DbConnection::open(const QString& connectionString)
{
    QSqlDatabase db = database();
    // Connect options must be set before open(). For example, mode 1 with a 15-second timeout
    // gives "SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY;SQL_ATTR_LOGIN_TIMEOUT=15". A timeout of 0 or
    // less adds no login timeout.
    QStringList options;
    if (const QString access = AccessModeOption(m_mode); !access.isEmpty())
        options << access;
    if (m_connectionTimeout > 0)
        options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(m_connectionTimeout);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    // The whole string goes to SQLDriverConnect as it is; user name and password are in it,
    // never set apart, since the driver layer would append them unbraced.
    db.setDatabaseName(connectionString);
    if (!db.open())
        throw DbError(DescriptionOf(db.lastError()));
    if (dialect() == SqlDialect::Sqlite) {
        // The embedded engine's driver is cancelled through an idle statement of its own.
        m_interruptHandle = NewStatementHandle(nativeHandle());
        // The cancel point keeps this handle for interrupting. releaseInterruptHandle frees it
        // before the connection closes.
        m_cancelPoint->setConnectionInterrupt(m_interruptHandle);
    }
}

void DbConnection::open(const ConnectionDetails& details)
{
    open(PreparedConnectionString(details));
}

void DbConnection::releaseInterruptHandle()
{
    if (!m_interruptHandle)
        return;
    // The cancel point forgets the handle before it is freed, so a later cancel cannot reach a
    // freed handle.
    m_cancelPoint->setConnectionInterrupt(nullptr);
    SQLFreeHandle(SQL_HANDLE_STMT, SQLHSTMT(m_interruptHandle));
    m_interruptHandle = nullptr;
}

qint64 DbConnection::execute(const QString& statement)
{
    // Refuses to start once the connection is cancelled. The cancel point is passed down so the
    // running batch itself can be stopped.
    m_cancelPoint->throwIfCancelled();
    return ExecuteDirect(nativeHandle(), statement, m_commandTimeout, m_cancelPoint.get());
}

qint64 DbConnection::execute(const QString& statement, const QVariantList& values)
{
    m_cancelPoint->throwIfCancelled();
    // A query object lives only for this call. It is forward-only because no rows are scrolled,
    // and values are bound by position in list order.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw DbError(DescriptionOf(query.lastError()));
    SetQueryTimeout(query, m_commandTimeout);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return RunQuery(query, *m_cancelPoint);
}

std::vector<CatalogueRow> DbConnection::tableCatalogue()
{
    return ReadTableCatalogue(nativeHandle());
}

QStringList DbConnection::rowKey(const TableName& table)
{
    return ReadRowKey(nativeHandle(), table);
}

QString DbConnection::defaultSchema()
{
    // Only SQL Server is asked; other dialects get the empty text. An empty result also gives the
    // empty text, because value(0) of an empty list is an empty string.
    if (dialect() != SqlDialect::SqlServer)
        return {};
    return ReadFirstRow(nativeHandle(), QStringLiteral("SELECT SCHEMA_NAME()"), m_commandTimeout).value(0);
}

DbConnection::ColumnType DbConnection::columnType(const TableName& table, const QString& field)
{
    if (dialect() != SqlDialect::SqlServer)
        return {};
    // Only char and varchar get a length, from max_length, where -1 becomes "max". A varchar
    // column of 40 gives "varchar(40)", while nvarchar gives just "nvarchar". When no row matches,
    // both parts are empty.
    const QStringList row = ReadFirstRow(
        nativeHandle(),
        QStringLiteral("SELECT TYPE_NAME(system_type_id) + CASE WHEN TYPE_NAME(system_type_id) IN ('char', 'varchar') "
                       "THEN '(' + CASE WHEN max_length = -1 THEN 'max' ELSE CAST(max_length AS varchar(10)) END + ')' "
                       "ELSE '' END, collation_name FROM sys.columns WHERE object_id = OBJECT_ID(N")
            + QuoteLiteral(QuoteTable(table)) + QStringLiteral(") AND name = N") + QuoteLiteral(field),
        m_commandTimeout);
    return {row.value(0), row.value(1)};
}

void DbConnection::beginTransaction()
{
    QSqlDatabase db = database();
    if (!db.transaction())
        throw DbError(DescriptionOf(db.lastError()));
}

void DbConnection::commit()
{
    // A statement that ended after the connection was cancelled is not made to stand.
    m_cancelPoint->beforeCommit();
    m_cancelPoint->throwIfCancelled();
    QSqlDatabase db = database();
    if (!db.commit())
        throw DbError(DescriptionOf(db.lastError()));
}

void DbConnection::rollback()
{
    QSqlDatabase db = database();
    if (db.rollback())
        return;
    // The first failure is kept so the exception reports it, even when the recovery below runs
    // other statements that replace lastError.
    const QSqlError error = db.lastError();
    // The embedded engine rolls a transaction back by itself after some failures (an interrupted
    // statement among them) while its driver still counts it as open and then refuses to
    // disconnect: a transaction is begun again for the driver's rollback to end.
    if (dialect() == SqlDialect::Sqlite) {
        QSqlQuery begin(db);
        // If BEGIN fails, or the second rollback fails, control falls through to the general path.
        if (begin.exec(QStringLiteral("BEGIN")) && db.rollback())
            return;
    }
    // A server that ended the transaction itself (a trigger's ROLLBACK) may refuse another one;
    // the connection still goes back to committing each statement, or whatever is sent next
    // would wait for a commit that never comes.
    if (isOpen())
        RestoreAutocommit(nativeHandle());
    throw DbError(DescriptionOf(error));
}

QString DbConnection::dbmsName()
{
    return ReadDbmsName(nativeHandle());
}

// Asks the driver for the DBMS name on every call, with no caching, so it needs an open connection
// (nativeHandle throws otherwise).
SqlDialect DbConnection::dialect()
{
    return DialectFromDbmsName(dbmsName());
}

void DbConnection::cancel()
{
    m_cancelPoint->cancel();
}

bool DbConnection::cancelled() const
{
    return m_cancelPoint->cancelled();
}

void DbConnection::close()
{
    // Can be called repeatedly. The interrupt handle is released before the connection it belongs
    // to, and an already closed database returns early.
    releaseInterruptHandle();
    QSqlDatabase db = database();
    if (!db.isOpen())
        return;
    db.close();
    // The cancel point is told only when an open connection was actually closed.
    m_cancelPoint->connectionClosed();
}

// Prepares once, here. The timeout and the cancel point are taken from the connection at this
// moment, so a later setCommandTimeout does not change this statement.
DbStatement::DbStatement(DbConnection& connection, const QString& statement)
    : m_query(std::make_unique<QSqlQuery>(connection.database()))
    , m_cancelPoint(connection.cancelPoint())
{
    m_query->setForwardOnly(true);
    if (!m_query->prepare(statement))
        throw DbError(DescriptionOf(m_query->lastError()));
    SetQueryTimeout(*m_query, connection.commandTimeout());
}

DbStatement::~DbStatement() = default;

qint64 DbStatement::execute(const QVariantList& values)
{
    // Binds by position, replacing the previous run's value at each index given.
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, values.at(i));
    return RunQuery(*m_query, *m_cancelPoint);
}

DbRecordSet::DbRecordSet() = default;
DbRecordSet::~DbRecordSet() = default;

void DbRecordSet::open(const QString& select, DbConnection& connection, Cursor cursor)
{
    // Any earlier result is dropped first. Field names and types are read from the record right
    // after exec, before any row is fetched.
    close();
    m_cursor = cursor;
    auto query = std::make_unique<QSqlQuery>(connection.database());
    query->setForwardOnly(true);
    if (!query->prepare(select))
        throw DbError(DescriptionOf(query->lastError()));
    SetQueryTimeout(*query, connection.commandTimeout());
    if (!query->exec())
        throw DbError(DescriptionOf(query->lastError()));
    const QSqlRecord record = query->record();
    for (int i = 0; i < record.count(); ++i) {
        m_fieldNames << record.fieldName(i);
        m_fieldTypes << record.field(i).metaType();
    }
    // The query is stored only after it ran, so a throw above leaves the record set closed and
    // requireOpen fails.
    m_query = std::move(query);
    if (m_cursor == Cursor::Static) {
        while (m_query->next()) {
            QVector<QVariant> row(m_fieldNames.size());
            for (int i = 0; i < row.size(); ++i)
                row[i] = m_query->value(i);
            m_rows.push_back(std::move(row));
        }
        if (m_query->lastError().isValid())
            throw DbError(DescriptionOf(m_query->lastError()));
        // Static case: once every row is held, finish() releases the driver's result. Position 0
        // is the first row.
        m_query->finish();
        m_position = 0;
        m_eof = m_rows.empty();
    } else if (m_cursor == Cursor::ForwardOnly) {
        fetchNext();
    } else {
        // A fields-only cursor reads no row, so it starts at eof and value() throws.
        m_eof = true;
    }
}

void DbRecordSet::fetchNext()
{
    // next() returns false both at the end and on a fetch error; lastError tells the two apart.
    if (m_query->next()) {
        m_current.resize(m_fieldNames.size());
        for (int i = 0; i < m_current.size(); ++i)
            m_current[i] = m_query->value(i);
        m_eof = false;
        return;
    }
    if (m_query->lastError().isValid())
        throw DbError(DescriptionOf(m_query->lastError()));
    m_current.clear();
    m_eof = true;
}

void DbRecordSet::requireOpen() const
{
    if (!m_query)
        throw DbError(QStringLiteral("The record set is not open."));
}

qsizetype DbRecordSet::recordCount() const
{
    requireOpen();
    // Only a static cursor knows its count, because it has read every row.
    if (m_cursor != Cursor::Static)
        throw DbError(QStringLiteral("A forward-only record set has no row count."));
    return qsizetype(m_rows.size());
}

bool DbRecordSet::eof() const
{
    requireOpen();
    return m_eof;
}

void DbRecordSet::moveNext()
{
    requireOpen();
    if (m_eof)
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    // A static cursor only advances its index. With 3 rows, positions 0 to 2 are rows and reaching
    // 3 sets eof.
    if (m_cursor == Cursor::Static) {
        ++m_position;
        m_eof = m_position >= qsizetype(m_rows.size());
    } else if (m_cursor == Cursor::ForwardOnly) {
        fetchNext();
    } else {
        m_eof = true;
    }
}

int DbRecordSet::fieldCount() const
{
    requireOpen();
    return int(m_fieldNames.size());
}

QString DbRecordSet::fieldName(int index) const
{
    requireOpen();
    if (index < 0 || index >= m_fieldNames.size())
        throw DbError(QStringLiteral("Item cannot be found in the collection."));
    return m_fieldNames.at(index);
}

QMetaType DbRecordSet::fieldType(int index) const
{
    // fieldName is called only for its range check, which throws for an index outside the fields.
    fieldName(index);
    return m_fieldTypes.at(index);
}

QVariant DbRecordSet::value(int index) const
{
    requireOpen();
    if (m_eof)
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    // The index into m_rows is valid because eof was checked above. Forward-only rows come from
    // m_current instead.
    const QVector<QVariant>& row = m_cursor == Cursor::Static ? m_rows[size_t(m_position)] : m_current;
    if (index < 0 || index >= row.size())
        throw DbError(QStringLiteral("Item cannot be found in the collection."));
    return row.at(index);
}

// Back to the not-open state: with no m_query every accessor throws, and m_eof is true.
void DbRecordSet::close()
{
    m_query.reset();
    m_fieldNames.clear();
    m_fieldTypes.clear();
    m_rows.clear();
    m_current.clear();
    m_position = 0;
    m_eof = true;
}

QString ValueAsText(const QVariant& value)
{
    // Byte arrays are read as UTF-8. Date-times use the ISO form with milliseconds, with a space
    // in place of the "T" separator. Null and invalid values give the empty text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs).replace(QLatin1Char('T'), QLatin1Char(' '));
    default:
        return value.toString();
    }
}
