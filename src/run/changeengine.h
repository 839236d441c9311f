#pragma once

#include "casemode.h"
#include "changestatement.h"
#include "connectionstring.h"
#include "database.h"

#include <memory>

// What one run changes; fixed when the run starts.
struct ChangeTarget {
    QString table;
    QString field;
    CaseMode mode = CaseMode::Upper;
};

// Told by the engine how the run goes; the window shows it, a benchmark may ignore it.
class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    // Before the statement of row `index` (0-based) of `count`; false stops the run there.
    virtual bool rowStarting(qsizetype index, qsizetype count) = 0;
    // The server rejected the statement of row `index`; the run goes on.
    virtual void rowFailed(qsizetype index, const QString& description) = 0;
};

// Reads one column and rewrites every value in the target's case, one statement per row.
class ChangeEngine {
public:
    ChangeEngine(ConnectionDetails details, ChangeTarget target);
    ~ChangeEngine();

    // Each step throws DbError with the driver's description when it fails.
    void open();
    void readColumn();
    qsizetype rowCount() const;
    // False when the observer stopped it.
    bool run(ChangeObserver& observer);

    SqlDialect dialect() const { return m_dialect; }

private:
    ConnectionDetails m_details;
    ChangeTarget m_target;
    std::unique_ptr<DbConnection> m_connection;
    std::unique_ptr<DbRecordSet> m_records;
    SqlDialect m_dialect = SqlDialect::SqlServer;
    bool m_textColumn = true;
};
