#pragma once

#include "database.h"

#include <QString>

// Another connection's write lock on an embedded database, held while this object lives (or
// until release()): a change run's UPDATE then waits on the driver's busy time-out, as it waits
// on another session's lock on a server.
class WriteLock {
public:
    // `statement` must write, so that the lock is taken at once.
    WriteLock(const QString& databasePath, const QString& statement);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    void release();

private:
    DbConnection m_connection;
    bool m_held = false;
};
