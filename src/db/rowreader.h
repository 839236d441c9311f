#pragma once

#include "database.h"

#include <QString>
#include <QVariant>

// Reads the rows of a SELECT straight from the ODBC driver, row by row, without a value object
// per cell: the change run reads whole columns with it.
class DbRowReader {
public:
    DbRowReader(DbConnection& connection, const QString& select);
    ~DbRowReader();
    DbRowReader(const DbRowReader&) = delete;
    DbRowReader& operator=(const DbRowReader&) = delete;

    int columnCount() const { return m_columnCount; }
    // Whether the column holds text (of any character type) as declared by the driver.
    bool isTextColumn(int column) const;
    // Text kept in a code page rather than as Unicode (char, varchar, text).
    bool isCodePageTextColumn(int column) const;
    // A date with a time of day (datetime, datetime2, smalldatetime).
    bool isTimestampColumn(int column) const;
    // Moves to the next row; false after the last. Throws DbCancelled once the connection is
    // cancelled.
    bool next();
    // The current row's value as text; false for a null (text is then left empty).
    bool text(int column, QString& text);
    // The current row's value in its own type: integer, floating point, bytes for binary
    // types, or text for every other type; an invalid QVariant for null.
    QVariant value(int column);

private:
    void check(short returnCode) const;

    void* m_statement = nullptr;
    std::shared_ptr<DbCancelPoint> m_cancelPoint;
    int m_columnCount = 0;
    QList<short> m_types;
};

// The column names of a SELECT in column order, from the prepared statement alone: it is never
// run, so not one row is read, however large the table.
QStringList ReadColumnNames(DbConnection& connection, const QString& select);
