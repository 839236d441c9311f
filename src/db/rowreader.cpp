/*
 * Reads result rows straight from an ODBC statement for DbRowReader, and names a SELECT's columns
 * without running it. A reader either allocates and owns its statement and runs the SELECT
 * directly, or borrows DbBulkStatement's prepared statement and executes it with the values
 * already bound. Both constructors record each column's concise ODBC type, and value() later uses
 * it to choose how to fetch a cell. Every execute and fetch runs inside a DbCancelPoint::Running
 * guard, and the destructor touches the handle only if the connection has not closed since the
 * reader's opening.
 */
#include "rowreader.h"

#include "bulkstatement.h"
#include "odbcnative.h"
#include "statementcancel.h"

#include <QScopeGuard>

#include <sql.h>
#include <sqlext.h>

namespace {

// These type groups decide which C type value() asks SQLGetData for; a type in none of them is
// read as text.
bool IsTextType(SQLSMALLINT type)
{
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

bool IsBinaryType(SQLSMALLINT type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

bool IsIntegerType(SQLSMALLINT type)
{
    // SQL_BIT counts as an integer here, so bit columns come back as the numbers 0 or 1.
    return type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT || type == SQL_BIGINT || type == SQL_BIT;
}

bool IsFloatingType(SQLSMALLINT type)
{
    return type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE;
}

}  // namespace

DbRowReader::DbRowReader(DbConnection& connection, const QString& select)
    : m_cancelPoint(connection.cancelPoint())
    , m_opening(m_cancelPoint->opening())
{
    SQLHSTMT statement = NewStatementHandle(connection.nativeHandle(), connection.commandTimeout());
    // Stored before the guard exists, so check() can read the statement's diagnostics if execution
    // fails.
    m_statement = statement;
    // The destructor does not run when the constructor throws: the handle is released here.
    auto release = qScopeGuard([&] { SQLFreeHandle(SQL_HANDLE_STMT, statement); });
    {
        // The guard covers only the execution, and ends before the column types are read.
        const DbCancelPoint::Running running(*m_cancelPoint, statement);
        check(SQLExecDirectW(statement, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(select.utf16())),
                             SQL_NTS));
    }
    readColumnTypes();
    // From here on the destructor frees the handle, because m_ownsStatement stays true.
    release.dismiss();
}

DbRowReader::DbRowReader(DbBulkStatement& prepared)
    : m_statement(prepared.m_statement)
    , m_ownsStatement(false)
    , m_cancelPoint(prepared.m_cancelPoint)
    , m_opening(prepared.m_opening)
{
    // Throws before the handle is touched if the connection has closed since the prepared
    // statement's opening.
    m_cancelPoint->throwIfClosedSince(m_opening);
    SQLHSTMT statement = SQLHSTMT(m_statement);
    // The cursor is closed whatever happens, so that the statement can be run again.
    auto close = qScopeGuard([&] { SQLFreeStmt(statement, SQL_CLOSE); });
    {
        const DbCancelPoint::Running running(*m_cancelPoint, statement);
        check(SQLExecute(statement));
    }
    readColumnTypes();
    // On success the cursor stays open for next(). The destructor closes it but never frees the
    // borrowed handle, because m_ownsStatement is false.
    close.dismiss();
}

void DbRowReader::readColumnTypes()
{
    SQLHSTMT statement = SQLHSTMT(m_statement);
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(statement, &columns));
    m_columnCount = columns;
    // ODBC numbers columns from 1, but m_types is indexed from 0, so public column i is ODBC
    // column i + 1 throughout.
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
        SQLLEN concise = 0;
        check(SQLColAttributeW(statement, column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &concise));
        m_types << short(concise);
    }
}

DbRowReader::~DbRowReader()
{
    // After the connection has closed since the opening, the handle is left untouched.
    if (m_statement && !m_cancelPoint->closedSince(m_opening)) {
        SQLFreeStmt(SQLHSTMT(m_statement), SQL_CLOSE);
        if (m_ownsStatement)
            SQLFreeHandle(SQL_HANDLE_STMT, SQLHSTMT(m_statement));
    }
}

void DbRowReader::check(short returnCode) const
{
    if (!SQL_SUCCEEDED(returnCode))
        throw DbError(OdbcDiagnostics(SQL_HANDLE_STMT, m_statement));
}

bool DbRowReader::isTextColumn(int column) const
{
    // An out-of-range column yields 0, which matches no type group, so it reads as not text.
    return IsTextType(m_types.value(column));
}

bool DbRowReader::isCodePageTextColumn(int column) const
{
    const SQLSMALLINT type = m_types.value(column);
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR;
}

bool DbRowReader::isTimestampColumn(int column) const
{
    const SQLSMALLINT type = m_types.value(column);
    return type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP;
}

bool DbRowReader::next()
{
    // Checked before each fetch, so a reader whose connection has closed throws instead of calling
    // the driver.
    m_cancelPoint->throwIfClosedSince(m_opening);
    SQLRETURN rc;
    {
        const DbCancelPoint::Running running(*m_cancelPoint, m_statement);
        rc = SQLFetch(SQLHSTMT(m_statement));
    }
    if (rc == SQL_NO_DATA)
        return false;
    check(rc);
    return true;
}

bool DbRowReader::text(int column, QString& text)
{
    text.clear();
    SQLWCHAR buffer[1024];
    // Pieces of at most 1023 characters: SQL_SUCCESS_WITH_INFO means more remains, and SQL_SUCCESS
    // ends the value.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(SQLHSTMT(m_statement), SQLUSMALLINT(column + 1), SQL_C_WCHAR, buffer,
                                        sizeof(buffer), &indicator);
        // On a column whose value has already been read, this returns true with empty text.
        if (rc == SQL_NO_DATA)
            return true;
        check(rc);
        if (indicator == SQL_NULL_DATA)
            return false;
        const qsizetype capacity = qsizetype(std::size(buffer)) - 1;
        const qsizetype units = (indicator == SQL_NO_TOTAL || indicator / qsizetype(sizeof(SQLWCHAR)) > capacity)
                                    ? capacity
                                    : indicator / qsizetype(sizeof(SQLWCHAR));
        text.append(reinterpret_cast<const QChar*>(buffer), units);
        if (rc == SQL_SUCCESS)
            return true;
    }
}

QVariant DbRowReader::value(int column)
{
    const SQLSMALLINT type = m_types.value(column);
    SQLLEN indicator = 0;
    if (IsIntegerType(type)) {
        qlonglong number = 0;
        // With a fixed-size C type the buffer length is ignored, so 0 is passed; the driver
        // converts every integer type, bit included, to a signed 64-bit number.
        check(SQLGetData(SQLHSTMT(m_statement), SQLUSMALLINT(column + 1), SQL_C_SBIGINT, &number, 0, &indicator));
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(number);
    }
    if (IsFloatingType(type)) {
        double number = 0;
        check(SQLGetData(SQLHSTMT(m_statement), SQLUSMALLINT(column + 1), SQL_C_DOUBLE, &number, 0, &indicator));
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(number);
    }
    if (IsBinaryType(type)) {
        QByteArray bytes;
        // Binary data has no terminator, so full 4096-byte pieces are kept. Example: 10000 bytes
        // arrive as 4096, 4096, then 1808.
        char buffer[4096];
        for (;;) {
            const SQLRETURN rc = SQLGetData(SQLHSTMT(m_statement), SQLUSMALLINT(column + 1), SQL_C_BINARY, buffer,
                                            sizeof(buffer), &indicator);
            if (rc == SQL_NO_DATA)
                break;
            check(rc);
            if (indicator == SQL_NULL_DATA)
                return QVariant();
            const qsizetype got = (indicator == SQL_NO_TOTAL || indicator > qsizetype(sizeof(buffer)))
                                      ? qsizetype(sizeof(buffer))
                                      : qsizetype(indicator);
            bytes.append(buffer, got);
            if (rc == SQL_SUCCESS)
                break;
        }
        return QVariant(bytes);
    }
    // Every other type, such as decimals, dates and GUIDs, is taken as the driver's text
    // conversion.
    QString result;
    return text(column, result) ? QVariant(result) : QVariant();
}

QStringList ReadColumnNames(DbConnection& connection, const QString& select)
{
    // No time-out is set, and the guard frees the handle on every path, including throws.
    SQLHSTMT statement = NewStatementHandle(connection.nativeHandle());
    const auto release = qScopeGuard([&] { SQLFreeHandle(SQL_HANDLE_STMT, statement); });
    auto check = [&](SQLRETURN rc) {
        if (!SQL_SUCCEEDED(rc))
            throw DbError(OdbcDiagnostics(SQL_HANDLE_STMT, statement));
    };
    check(SQLPrepareW(statement, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(select.utf16())), SQL_NTS));
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(statement, &columns));
    QStringList names;
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
        SQLWCHAR name[512];
        SQLSMALLINT bytes = 0;
        // SQL_DESC_NAME reports its length in bytes, so it is halved and capped at 511 characters.
        check(SQLColAttributeW(statement, column, SQL_DESC_NAME, name, sizeof(name), &bytes, nullptr));
        names << QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                    qMin<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(name)) - 1));
    }
    return names;
}
