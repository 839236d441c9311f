#pragma once

#include "database.h"

#include <QStringView>

#include <memory>

// A statement prepared once and run many times: the change run sends its batches through it
// without a value object per cell. Each value is copied into a buffer of the statement's own
// that stays bound from one run to the next, with the same declared type: a driver that
// prepares on the server (FreeTDS) then runs the statement it prepared instead of preparing it
// again, which it does whenever a parameter is bound anew.
class DbBulkStatement {
public:
    DbBulkStatement(DbConnection& connection, const QString& statement);
    ~DbBulkStatement();
    DbBulkStatement(const DbBulkStatement&) = delete;
    DbBulkStatement& operator=(const DbBulkStatement&) = delete;

    int parameterCount() const;
    void bindText(int index, QStringView text);
    // Integers and floating point numbers in their own type, texts as Unicode, null as null.
    void bind(int index, const QVariant& value);
    // Throws DbCancelled without running once the connection is cancelled.
    void execute();
    // The rows the last execute() changed (ODBC SQLRowCount; -1 when the driver does not know).
    qint64 rowsAffected() const { return m_rowsAffected; }

private:
    friend class DbRowReader;  // runs a prepared SELECT with its bound values and reads its rows

    struct Slot;
    void check(short returnCode) const;
    void bindNull(int index);
    // The slot's buffer, bound afresh only when the declared type changes or the value does
    // not fit the buffer bound before. A column size of 0 declares the value as long as the
    // buffer.
    void* place(int index, short cType, short sqlType, unsigned long long columnSize, qsizetype bytes);

    void* m_statement = nullptr;
    std::vector<Slot> m_slots;  // per parameter: what the driver reads at execute()
    std::shared_ptr<DbCancelPoint> m_cancelPoint;
    int m_opening = 0;  // of the connection, when the handle was made
    qint64 m_rowsAffected = -1;
};
