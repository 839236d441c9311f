/*
 * Prepares one ODBC statement, counts its parameters, and binds each value by address so that
 * repeated runs need no copies. Text and bytes are bound straight from the caller's memory.
 * Integers, doubles and the per-parameter length indicators live in Buffers, whose slots are sized
 * once in the constructor and reused on every rebind. execute runs the statement under the
 * connection's cancel point, records the changed row count, and closes the cursor so that the same
 * prepared statement can be bound and run again. Each driver failure becomes a DbError that
 * carries the statement's diagnostics.
 */
#include "bulkstatement.h"

#include "odbcnative.h"
#include "statementcancel.h"

#include <QScopeGuard>

#include <sql.h>
#include <sqlext.h>

namespace {

// Longest text SQL Server takes as a plain Unicode parameter; longer goes as long text.
constexpr SQLULEN kLongestPlainText = 4000;
// Bytes beyond this are declared as long binary rather than plain varbinary.
constexpr SQLULEN kLongestPlainBinary = 8000;

// A one-unit zero buffer, so that empty text and null still hand the driver a real address.
const char16_t kEmpty[1] = {0};

}  // namespace

// One slot per parameter in each vector. Only the constructor sizes them, so the addresses already
// given to the driver stay in place.
struct DbBulkStatement::Buffers {
    std::vector<SQLLEN> lengths;
    std::vector<qlonglong> integers;
    std::vector<double> doubles;
};

DbBulkStatement::DbBulkStatement(DbConnection& connection, const QString& statement)
    : m_buffers(std::make_unique<Buffers>())
    , m_cancelPoint(connection.cancelPoint())
{
    SQLHSTMT handle = NewStatementHandle(connection.nativeHandle(), connection.commandTimeout());
    m_statement = handle;
    // The destructor does not run when the constructor throws: the handle is released here.
    auto release = qScopeGuard([&] { SQLFreeHandle(SQL_HANDLE_STMT, handle); });
    // QString's UTF-16 data ends in a zero unit, which is what SQL_NTS relies on.
    check(SQLPrepareW(handle, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(statement.utf16())), SQL_NTS));
    SQLSMALLINT parameters = 0;
    check(SQLNumParams(handle, &parameters));
    // From here the destructor owns the handle.
    release.dismiss();
    m_buffers->lengths.resize(size_t(parameters));
    m_buffers->integers.resize(size_t(parameters));
    m_buffers->doubles.resize(size_t(parameters));
}

DbBulkStatement::~DbBulkStatement()
{
    SQLFreeHandle(SQL_HANDLE_STMT, SQLHSTMT(m_statement));
}

int DbBulkStatement::parameterCount() const
{
    return int(m_buffers->lengths.size());
}

void DbBulkStatement::check(short returnCode) const
{
    if (!SQL_SUCCEEDED(returnCode))
        throw DbError(OdbcDiagnostics(SQL_HANDLE_STMT, m_statement));
}

void DbBulkStatement::bindText(int index, QStringView text)
{
    SQLLEN& length = m_buffers->lengths[size_t(index)];
    // The indicator counts bytes, not characters: 5 units give 10 bytes where SQLWCHAR is two
    // bytes. It also serves as the buffer length.
    length = SQLLEN(text.size()) * SQLLEN(sizeof(SQLWCHAR));
    // Empty text is declared one character wide, while its indicator of 0 still sends it as empty.
    // For example, 4001 characters go as long text.
    const SQLULEN characters = SQLULEN(qMax<qsizetype>(text.size(), 1));
    const void* data = text.isEmpty() ? static_cast<const void*>(kEmpty) : static_cast<const void*>(text.utf16());
    check(SQLBindParameter(SQLHSTMT(m_statement), SQLUSMALLINT(index + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                           characters > kLongestPlainText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, characters, 0,
                           const_cast<void*>(data), length, &length));
}

void DbBulkStatement::bindNull(int index)
{
    SQLLEN& length = m_buffers->lengths[size_t(index)];
    // Uses the shared slot, so an earlier binding of this parameter is overridden to null.
    length = SQL_NULL_DATA;
    check(SQLBindParameter(SQLHSTMT(m_statement), SQLUSMALLINT(index + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                           1, 0, const_cast<char16_t*>(kEmpty), 0, &length));
}

void DbBulkStatement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    // The indicator slot is shared by every kind of binding for this index. Setting it to 0 below
    // keeps a null left by an earlier bindNull from carrying over.
    SQLLEN& length = m_buffers->lengths[size_t(index)];
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        // Bool and UInt are widened into the same 64-bit slot as the other integers.
        m_buffers->integers[size_t(index)] = value.toLongLong();
        length = 0;
        check(SQLBindParameter(SQLHSTMT(m_statement), SQLUSMALLINT(index + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT,
                               SQL_BIGINT, 0, 0, &m_buffers->integers[size_t(index)], 0, &length));
        return;
    case QMetaType::Double:
        m_buffers->doubles[size_t(index)] = value.toDouble();
        length = 0;
        check(SQLBindParameter(SQLHSTMT(m_statement), SQLUSMALLINT(index + 1), SQL_PARAM_INPUT, SQL_C_DOUBLE,
                               SQL_DOUBLE, 15, 0, &m_buffers->doubles[size_t(index)], 0, &length));
        return;
    case QMetaType::QString:
        // The variant's own text stays alive as long as the variant does.
        bindText(index, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::QByteArray: {
        // Bytes compared as bytes: as text they would not equal a binary key.
        const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
        length = SQLLEN(bytes.size());
        // Empty bytes are declared one byte wide and pointed at a literal. The variant must
        // outlive execute(), because the bytes are not copied.
        const SQLULEN size = SQLULEN(qMax<qsizetype>(bytes.size(), 1));
        check(SQLBindParameter(SQLHSTMT(m_statement), SQLUSMALLINT(index + 1), SQL_PARAM_INPUT, SQL_C_BINARY,
                               size > kLongestPlainBinary ? SQL_LONGVARBINARY : SQL_VARBINARY, size, 0,
                               const_cast<char*>(bytes.isEmpty() ? "" : bytes.constData()), length, &length));
        return;
    }
    default:
        // The error names the type, for example QDate, that no branch handles.
        throw DbError(QStringLiteral("A value of type %1 cannot be bound.").arg(QString::fromLatin1(value.typeName())));
    }
}

void DbBulkStatement::execute()
{
    // Stays -1 when the driver gives no count.
    m_rowsAffected = -1;
    SQLRETURN rc;
    {
        const DbCancelPoint::Running running(*m_cancelPoint, m_statement);
        rc = SQLExecute(SQLHSTMT(m_statement));
    }
    // SQL_NO_DATA is not treated as a failure; it is recorded as 0 rows changed.
    if (rc != SQL_NO_DATA)
        check(rc);
    SQLLEN rows = -1;
    if (rc != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(SQLHSTMT(m_statement), &rows)))
        m_rowsAffected = rows;
    else if (rc == SQL_NO_DATA)
        m_rowsAffected = 0;
    // Closing the cursor lets the next execute() run the prepared statement again with fresh
    // bindings.
    SQLFreeStmt(SQLHSTMT(m_statement), SQL_CLOSE);
}
