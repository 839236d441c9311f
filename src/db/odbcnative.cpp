/*
 * Makes ODBC calls directly on native handles taken from Qt's driver: diagnostics, catalogue
 * reads, finding a row key, running plain batches and setting statement time-outs. Each reader
 * here creates a Statement, which allocates its handle through NewStatementHandle and frees it
 * when it leaves scope, including when check() throws DbError with the driver's diagnostics. Text
 * columns are read as UTF-16 in pieces the size of a fixed buffer, appended until the driver
 * signals the end of the value. ReadRowKey prefers the primary key; otherwise it takes the first
 * unique index, in the driver's order, whose columns are all declared non-null.
 */
#include "odbcnative.h"

#include "statementcancel.h"

#include <QSqlQuery>
#include <QSqlResult>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <optional>

#include <sql.h>
#include <sqlext.h>

namespace {

// The casts below between SQLWCHAR buffers and char16_t or QChar data depend on this size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters are expected to be UTF-16");

}  // namespace

QString OdbcDiagnostics(short handleType, void* handle)
{
    QStringList messages;
    SQLWCHAR state[6];
    SQLWCHAR text[1024];
    SQLINTEGER nativeError = 0;
    SQLSMALLINT length = 0;
    // Diagnostic records are numbered from 1, and the loop stops at the first record the driver
    // does not return.
    for (SQLSMALLINT record = 1;; ++record) {
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, text,
                                            SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        // length counts the characters of the whole message and may exceed the buffer; it is
        // capped at 1023, leaving room for the terminator. Example: a 2000-character message
        // yields its first 1023 characters.
        messages << QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                       qMin<qsizetype>(length, qsizetype(std::size(text)) - 1));
    }
    // SQLSTATE and native codes are not included. With no records, a fixed sentence is returned,
    // so the result is never empty.
    return messages.isEmpty() ? QStringLiteral("The ODBC driver reported a failure.") : messages.join(QLatin1Char('\n'));
}

void* NewStatementHandle(void* connectionHandle, int queryTimeoutSeconds)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, SQLHDBC(connectionHandle), &statement)))
        throw DbError(OdbcDiagnostics(SQL_HANDLE_DBC, connectionHandle));
    // Zero or a negative value leaves the driver's default time-out; the result of setting the
    // attribute is not checked.
    if (queryTimeoutSeconds > 0)
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(queryTimeoutSeconds)), 0);
    return statement;
}

namespace {

// A statement handle that is always freed.
class Statement {
public:
    explicit Statement(void* connectionHandle, int queryTimeoutSeconds = 0)
        : m_handle(NewStatementHandle(connectionHandle, queryTimeoutSeconds))
    {
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void check(SQLRETURN rc) const
    {
        if (!SQL_SUCCEEDED(rc))
            throw DbError(OdbcDiagnostics(SQL_HANDLE_STMT, m_handle));
    }
    bool fetch() const
    {
        const SQLRETURN rc = SQLFetch(m_handle);
        // SQL_NO_DATA marks the end of the result set; any other failed return throws.
        if (rc == SQL_NO_DATA)
            return false;
        check(rc);
        return true;
    }
    // A column of the current row as text; the empty text for null.
    QString text(SQLUSMALLINT column) const
    {
        QString result;
        SQLWCHAR buffer[512];
        // SQLGetData returns SQL_SUCCESS_WITH_INFO while more of the value remains. Each pass
        // appends what fit, and the loop ends on SQL_SUCCESS or on SQL_NO_DATA.
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(m_handle, column, SQL_C_WCHAR, buffer, sizeof(buffer), &indicator);
            if (rc == SQL_NO_DATA)
                break;
            check(rc);
            if (indicator == SQL_NULL_DATA)
                return {};
            const qsizetype capacity = qsizetype(std::size(buffer)) - 1;
            // indicator is the remaining length in bytes. SQL_NO_TOTAL, or more than 511
            // characters, means the buffer was filled up to its terminator. Example: a
            // 1500-character value arrives as 511, 511, then 478.
            const qsizetype units = (indicator == SQL_NO_TOTAL || indicator / qsizetype(sizeof(SQLWCHAR)) > capacity)
                                        ? capacity
                                        : indicator / qsizetype(sizeof(SQLWCHAR));
            result += QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), units);
            if (rc == SQL_SUCCESS)
                break;
        }
        return result;
    }
    SQLHSTMT handle() const { return m_handle; }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

}  // namespace

std::vector<CatalogueRow> ReadTableCatalogue(void* connectionHandle)
{
    Statement statement(connectionHandle);
    // Null patterns with zero lengths match every catalogue, schema, table and table type.
    statement.check(SQLTablesW(statement.handle(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    std::vector<CatalogueRow> rows;
    while (statement.fetch()) {
        CatalogueRow row;
        row.schema = statement.text(2);  // TABLE_SCHEM
        row.name = statement.text(3);    // TABLE_NAME
        row.type = statement.text(4);  // TABLE_TYPE
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

const SQLWCHAR* Wide(const QString& text)
{
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

// A catalogue function's schema argument: null (any the driver's rules allow) without a schema.
SQLWCHAR* SchemaArgument(const TableName& table)
{
    // Points into the QString's own data, which stays valid while the table argument lives, for
    // the length of the call.
    return table.schema.isEmpty() ? nullptr : const_cast<SQLWCHAR*>(Wide(table.schema));
}

SQLSMALLINT SchemaLength(const TableName& table)
{
    // The length is given in characters, the unit the wide catalogue functions expect.
    return table.schema.isEmpty() ? 0 : SQLSMALLINT(table.schema.size());
}

QStringList ReadPrimaryKey(void* connectionHandle, const TableName& table)
{
    Statement statement(connectionHandle);
    statement.check(SQLPrimaryKeysW(statement.handle(), nullptr, 0, SchemaArgument(table), SchemaLength(table),
                                    const_cast<SQLWCHAR*>(Wide(table.name)), SQLSMALLINT(table.name.size())));
    // KEY_SEQ is the column's place in the key, so the map returns names in key order whatever
    // order the rows arrive in.
    QMap<int, QString> columns;  // by KEY_SEQ
    while (statement.fetch())
        columns.insert(statement.text(5).toInt(), statement.text(4));
    return columns.values();
}

QSet<QString> ReadNotNullColumns(void* connectionHandle, const TableName& table)
{
    Statement statement(connectionHandle);
    statement.check(SQLColumnsW(statement.handle(), nullptr, 0, SchemaArgument(table), SchemaLength(table),
                                const_cast<SQLWCHAR*>(Wide(table.name)), SQLSMALLINT(table.name.size()), nullptr, 0));
    QSet<QString> columns;
    while (statement.fetch()) {
        const QString name = statement.text(4);
        // Column 11 is NULLABLE. Only columns that equal SQL_NO_NULLS are kept, so columns whose
        // nullability is unknown count as nullable.
        if (statement.text(11) == QString::number(SQL_NO_NULLS))
            columns.insert(name);
    }
    return columns;
}

}  // namespace

QStringList ReadRowKey(void* connectionHandle, const TableName& table)
{
    if (const QStringList primary = ReadPrimaryKey(connectionHandle, table); !primary.isEmpty())
        return primary;
    const QSet<QString> notNull = ReadNotNullColumns(connectionHandle, table);
    Statement statement(connectionHandle);
    statement.check(SQLStatisticsW(statement.handle(), nullptr, 0, SchemaArgument(table), SchemaLength(table),
                                   const_cast<SQLWCHAR*>(Wide(table.name)), SQLSMALLINT(table.name.size()),
                                   SQL_INDEX_UNIQUE, SQL_QUICK));
    QMap<QString, QMap<int, QString>> indexes;  // index name -> columns by ORDINAL_POSITION
    QStringList order;
    while (statement.fetch()) {
        // TYPE (column 7) equal to SQL_TABLE_STAT marks a row about the table itself, not an index
        // column; a non-zero NON_UNIQUE (column 4) marks a non-unique index.
        if (statement.text(7).toInt() == SQL_TABLE_STAT || statement.text(4).toInt() != 0)
            continue;
        const QString index = statement.text(6);
        // order records the indexes in the driver's row order, because the QMap would sort them by
        // name.
        if (!indexes.contains(index))
            order << index;
        indexes[index].insert(statement.text(8).toInt(), statement.text(9));
    }
    for (const QString& index : order) {
        const QStringList columns = indexes.value(index).values();
        // An index with any column outside notNull is skipped. The first index in driver order
        // whose every column is declared non-null is returned.
        if (!columns.isEmpty() && std::all_of(columns.begin(), columns.end(),
                                              [&](const QString& column) { return notNull.contains(column); }))
            return columns;
    }
    return {};
}

void RestoreAutocommit(void* connectionHandle)
{
    // The result is not checked, so this never throws.
    SQLSetConnectAttr(SQLHDBC(connectionHandle), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      SQL_IS_UINTEGER);
}

qint64 ExecuteDirect(void* connectionHandle, const QString& text, int queryTimeoutSeconds, DbCancelPoint* cancelPoint)
{
    Statement statement(connectionHandle, queryTimeoutSeconds);
    // Declared after statement, so it is destroyed first, while the handle is still allocated.
    std::optional<DbCancelPoint::Running> running;
    if (cancelPoint)
        running.emplace(*cancelPoint, statement.handle());
    // changed stays -1 until some statement reports a count; the first count turns -1 into 0
    // before adding. Example: counts 3, -1, 2 give 5.
    qint64 changed = -1;
    auto count = [&] {
        SQLLEN rows = -1;
        if (SQL_SUCCEEDED(SQLRowCount(statement.handle(), &rows)) && rows >= 0)
            changed = qMax<qint64>(changed, 0) + rows;
    };
    const SQLRETURN rc = SQLExecDirectW(statement.handle(), const_cast<SQLWCHAR*>(Wide(text)), SQL_NTS);
    // SQL_NO_DATA from execution means a searched statement matched no rows, which is not treated
    // as a failure.
    if (rc != SQL_NO_DATA)
        statement.check(rc);
    count();
    // A batch of several statements answers once for each; a failure in a later one counts too.
    for (;;) {
        const SQLRETURN more = SQLMoreResults(statement.handle());
        if (more == SQL_NO_DATA)
            break;
        // A failure in a later statement of the batch throws here, after the earlier counts have
        // been taken.
        statement.check(more);
        count();
    }
    return changed;
}

QStringList ReadFirstRow(void* connectionHandle, const QString& query, int queryTimeoutSeconds)
{
    Statement statement(connectionHandle, queryTimeoutSeconds);
    // Only the first row is fetched; any further rows are dropped when the handle is freed.
    statement.check(SQLExecDirectW(statement.handle(), const_cast<SQLWCHAR*>(Wide(query)), SQL_NTS));
    SQLSMALLINT columns = 0;
    statement.check(SQLNumResultCols(statement.handle(), &columns));
    QStringList row;
    if (statement.fetch()) {
        for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(columns); ++column)
            row << statement.text(column);
    }
    return row;
}

QString ReadDbmsName(void* connectionHandle)
{
    SQLWCHAR name[256];
    SQLSMALLINT length = 0;
    // For SQLGetInfoW the buffer size and length are in bytes, so length is halved and capped at
    // 255 characters.
    const SQLRETURN rc = SQLGetInfoW(SQLHDBC(connectionHandle), SQL_DBMS_NAME, name, sizeof(name), &length);
    if (!SQL_SUCCEEDED(rc))
        throw DbError(OdbcDiagnostics(SQL_HANDLE_DBC, SQLHDBC(connectionHandle)));
    const qsizetype units = qMin<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(name)) - 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), units);
}

void SetQueryTimeout(QSqlQuery& preparedQuery, int seconds)
{
    // With no time-out, or no result object, the statement is left as it is.
    if (seconds <= 0 || !preparedQuery.result())
        return;
    const QVariant handle = preparedQuery.result()->handle();
    if (!handle.isValid())
        return;
    // Reads the variant's payload as the SQLHSTMT that Qt's ODBC result stores in it; a null
    // handle, meaning no statement yet, is skipped.
    SQLHSTMT statement = *static_cast<SQLHSTMT const*>(handle.constData());
    if (statement)
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
}
