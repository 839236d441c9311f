#include "bulkstatement.h"

#include "odbcnative.h"
#include "statementcancel.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>

#include <sql.h>
#include <sqlext.h>

namespace {

// Longest text SQL Server takes as a plain Unicode parameter; longer goes as long text. Every
// shorter text is declared this long, so that the declaration stays the same from row to row.
constexpr SQLULEN kLongestPlainText = 4000;
constexpr SQLULEN kLongestPlainBinary = 8000;
// A buffer grows to at least this, and otherwise to a quarter more than the value that did not
// fit: few rebinds for a run of long texts, and a batch's JSON (a few megabytes) gets a buffer
// near its size rather than double it once one JSON text is a little longer than the first.
constexpr qsizetype kSmallestBuffer = 64;

}  // namespace

struct DbBulkStatement::Slot {
    SQLSMALLINT cType = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN columnSize = 0;
    std::vector<char> buffer;
    SQLLEN length = 0;  // read by the driver at execute(): bytes, or SQL_NULL_DATA
};

DbBulkStatement::DbBulkStatement(DbConnection& connection, const QString& statement)
    : m_cancelPoint(connection.cancelPoint())
    , m_opening(m_cancelPoint->opening())
{
    SQLHSTMT handle = NewStatementHandle(connection.nativeHandle(), connection.commandTimeout());
    m_statement = handle;
    // The destructor does not run when the constructor throws: the handle is released here.
    auto release = qScopeGuard([&] { SQLFreeHandle(SQL_HANDLE_STMT, handle); });
    check(SQLPrepareW(handle, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(statement.utf16())), SQL_NTS));
    SQLSMALLINT parameters = 0;
    check(SQLNumParams(handle, &parameters));
    release.dismiss();
    m_slots.resize(size_t(parameters));
}

DbBulkStatement::~DbBulkStatement()
{
    if (!m_cancelPoint->closedSince(m_opening))
        SQLFreeHandle(SQL_HANDLE_STMT, SQLHSTMT(m_statement));
}

int DbBulkStatement::parameterCount() const
{
    return int(m_slots.size());
}

void DbBulkStatement::check(short returnCode) const
{
    if (!SQL_SUCCEEDED(returnCode))
        throw DbError(OdbcDiagnostics(SQL_HANDLE_STMT, m_statement));
}

void* DbBulkStatement::place(int index, short cType, short sqlType, unsigned long long columnSize, qsizetype bytes)
{
    Slot& slot = m_slots.at(size_t(index));
    const qsizetype needed = qMax<qsizetype>(bytes, 2);
    const bool fits = qsizetype(slot.buffer.size()) >= needed;
    // A long value is declared as long as the buffer, so that shorter ones bind nothing anew.
    const SQLULEN unit = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 1;
    if (slot.cType == cType && slot.sqlType == sqlType && fits && (columnSize == 0 || slot.columnSize == columnSize))
        return slot.buffer.data();
    if (!fits)
        slot.buffer.resize(size_t(std::max(needed + needed / 4, kSmallestBuffer)));
    slot.cType = cType;
    slot.sqlType = sqlType;
    slot.columnSize = columnSize == 0 ? SQLULEN(slot.buffer.size()) / unit : SQLULEN(columnSize);
    check(SQLBindParameter(SQLHSTMT(m_statement), SQLUSMALLINT(index + 1), SQL_PARAM_INPUT, cType, sqlType,
                           slot.columnSize, 0, slot.buffer.data(), SQLLEN(slot.buffer.size()), &slot.length));
    return slot.buffer.data();
}

void DbBulkStatement::bindText(int index, QStringView text)
{
    const SQLULEN characters = SQLULEN(text.size());
    const qsizetype bytes = text.size() * qsizetype(sizeof(SQLWCHAR));
    void* data = characters > kLongestPlainText
                     ? place(index, SQL_C_WCHAR, SQL_WLONGVARCHAR, 0, bytes)
                     : place(index, SQL_C_WCHAR, SQL_WVARCHAR, kLongestPlainText, bytes);
    if (bytes > 0)
        std::memcpy(data, text.utf16(), size_t(bytes));
    m_slots[size_t(index)].length = SQLLEN(bytes);
}

void DbBulkStatement::bindNull(int index)
{
    // Declared as the texts are, so that a null between texts binds nothing anew.
    Slot& slot = m_slots.at(size_t(index));
    if (slot.cType == 0)
        place(index, SQL_C_WCHAR, SQL_WVARCHAR, kLongestPlainText, 0);
    slot.length = SQL_NULL_DATA;
}

void DbBulkStatement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Bool: {
        const qlonglong number = value.toLongLong();
        std::memcpy(place(index, SQL_C_SBIGINT, SQL_BIGINT, 0, sizeof number), &number, sizeof number);
        m_slots[size_t(index)].length = 0;
        return;
    }
    case QMetaType::Double: {
        const double number = value.toDouble();
        std::memcpy(place(index, SQL_C_DOUBLE, SQL_DOUBLE, 15, sizeof number), &number, sizeof number);
        m_slots[size_t(index)].length = 0;
        return;
    }
    case QMetaType::QString:
        bindText(index, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::QByteArray: {
        // Bytes compared as bytes: as text they would not equal a binary key.
        const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
        void* data = SQLULEN(bytes.size()) > kLongestPlainBinary
                         ? place(index, SQL_C_BINARY, SQL_LONGVARBINARY, 0, bytes.size())
                         : place(index, SQL_C_BINARY, SQL_VARBINARY, kLongestPlainBinary, bytes.size());
        if (!bytes.isEmpty())
            std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        m_slots[size_t(index)].length = SQLLEN(bytes.size());
        return;
    }
    default:
        throw DbError(QStringLiteral("A value of type %1 cannot be bound.").arg(QString::fromLatin1(value.typeName())));
    }
}

void DbBulkStatement::execute()
{
    m_rowsAffected = -1;
    m_cancelPoint->throwIfClosedSince(m_opening);
    SQLRETURN rc;
    {
        const DbCancelPoint::Running running(*m_cancelPoint, m_statement);
        rc = SQLExecute(SQLHSTMT(m_statement));
    }
    if (rc != SQL_NO_DATA)
        check(rc);
    SQLLEN rows = -1;
    if (rc != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(SQLHSTMT(m_statement), &rows)))
        m_rowsAffected = rows;
    else if (rc == SQL_NO_DATA)
        m_rowsAffected = 0;
    SQLFreeStmt(SQLHSTMT(m_statement), SQL_CLOSE);
}
