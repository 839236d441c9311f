#pragma once

// What the change engine's source files share; not for use outside the engine.

#include "rowreader.h"

#include <QElapsedTimer>
#include <QString>

namespace changeengine {

// Adds the time its scope took to one of the run's timings.
class TimedScope {
public:
    explicit TimedScope(qint64& total) : m_total(total) { m_clock.start(); }
    ~TimedScope() { m_total += m_clock.nsecsElapsed(); }
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

private:
    qint64& m_total;
    QElapsedTimer m_clock;
};

// SQL Server takes at most 2,100 bound values in one statement.
constexpr int kMaxBoundValues = 2000;
constexpr int kMaxRowsPerInsert = 500;

// A JSON text of temporary rows is sent once it holds this many characters.
constexpr qsizetype kJsonCharacters = 4 * 1024 * 1024;

// A failed batch of rows found by key is halved down to this size, then sent row by row.
constexpr qsizetype kRowByRowBelow = 8;

inline const QString kProbe = QStringLiteral("SELECT 1");

// The first column of the first row of a query, as a number; 0 for no row.
inline qint64 FirstNumber(DbConnection& connection, const QString& query)
{
    DbRowReader rows(connection, query);
    return rows.next() ? rows.value(0).toLongLong() : 0;
}

}  // namespace changeengine
