#pragma once

#include "database.h"

#include <QStringView>

#include <memory>

// A statement prepared once whose values are bound straight from the caller's memory for each
// run: the change run sends its batches through it without a value object per cell. Texts
// bound with bindText must stay alive and unchanged until execute() has returned.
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
    void check(short returnCode) const;
    void bindNull(int index);

    struct Buffers;  // the lengths and numbers the driver reads at execute()
    void* m_statement = nullptr;
    std::unique_ptr<Buffers> m_buffers;
    std::shared_ptr<DbCancelPoint> m_cancelPoint;
    qint64 m_rowsAffected = -1;
};
