/*
 * Holds a SQLite write lock by running a writing statement inside an open transaction, and frees
 * it by rolling back.
 */
#include "writelock.h"

#include "sqlitefixture.h"

WriteLock::WriteLock(const QString& databasePath, const QString& statement)
{
    m_connection.open(BuildConnectionString(SqliteFixture::detailsFor(databasePath)));
    m_connection.beginTransaction();
    m_connection.execute(statement);
    m_held = true;
}

WriteLock::~WriteLock()
{
    release();
}

void WriteLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_connection.rollback();
}
