#pragma once

#include "database.h"

#include <QString>
#include <QVariant>

class DbBulkStatement;

// Reads the rows of a SELECT straight from the ODBC driver, row by row, without a value object
// per cell: the change run reads whole columns with it.
class DbRowReader {
public:
    DbRowReader(DbConnection& connection, const QString& select);
    // Runs a SELECT prepared once with the values bound to it now, and reads its rows; the
    // statement can be run again once this reader is gone.
    explicit DbRowReader(DbBulkStatement& prepared);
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
    // The ODBC type the driver declares for the column (SQL_DESC_CONCISE_TYPE).
    short sqlType(int column) const { return m_types.value(column); }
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
    void readColumnTypes();

    void* m_statement = nullptr;
    bool m_ownsStatement = true;
    std::shared_ptr<DbCancelPoint> m_cancelPoint;
    int m_opening = 0;  // of the connection, when the handle was made
    int m_columnCount = 0;
    QList<short> m_types;
};

// The column names of a SELECT in column order, from the prepared statement alone: it is never
// run, so not one row is read, however large the table.
QStringList ReadColumnNames(DbConnection& connection, const QString& select);
