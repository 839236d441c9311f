#include "statementcancel.h"

#include <QElapsedTimer>

#include <algorithm>

#include <sql.h>

namespace {

constexpr qint64 kInterruptBurstMilliseconds = 30;

}  // namespace

DbCancelled::DbCancelled()
    : DbError(QStringLiteral("The statement was cancelled."))
{
}

void DbCancelPoint::cancel()
{
    m_cancelled.store(true, std::memory_order_release);
    std::vector<std::weak_ptr<DbCancelPoint>> others;
    {
        const std::lock_guard lock(m_mutex);
        others = m_others;
        if (m_connectionInterrupt) {
            interruptConnection();
        } else {
            for (void* handle : m_handles)
                SQLCancel(SQLHSTMT(handle));
        }
    }
    // Outside the lock: the other point takes its own.
    for (const std::weak_ptr<DbCancelPoint>& other : others) {
        if (const std::shared_ptr<DbCancelPoint> point = other.lock())
            point->cancel();
    }
}

void DbCancelPoint::alsoCancel(const std::shared_ptr<DbCancelPoint>& other)
{
    {
        const std::lock_guard lock(m_mutex);
        m_others.push_back(other);
    }
    if (cancelled())
        other->cancel();
}

void DbCancelPoint::interruptConnection()
{
    // That driver interrupts a working statement for good, but for a statement waiting on
    // another connection's lock it raises a flag and lowers it again within the same call, and
    // the wait looks at the flag only every 10 ms: the call is repeated while the statement
    // runs, for a while, so that the wait is likely to see it (callers call cancel() again until
    // the work has ended). It stops as soon as the statement does, so that the rollback after it
    // is never interrupted.
    QElapsedTimer burst;
    burst.start();
    while (m_running.load(std::memory_order_acquire) > 0 && burst.elapsed() < kInterruptBurstMilliseconds)
        SQLCancel(SQLHSTMT(m_connectionInterrupt));
}

void DbCancelPoint::throwIfCancelled() const
{
    if (cancelled())
        throw DbCancelled();
}

void DbCancelPoint::throwIfClosedSince(int opening) const
{
    if (closedSince(opening))
        throw DbError(QStringLiteral("The connection is not open."));
}

void DbCancelPoint::setConnectionInterrupt(void* idleStatementHandle)
{
    const std::lock_guard lock(m_mutex);
    m_connectionInterrupt = idleStatementHandle;
}

DbCancelPoint::Running::Running(DbCancelPoint& point, void* statementHandle)
    : m_point(point)
    , m_handle(statementHandle)
{
    const std::lock_guard lock(m_point.m_mutex);
    if (m_point.cancelled())
        throw DbCancelled();
    m_point.m_handles.push_back(m_handle);
    m_point.m_running.fetch_add(1, std::memory_order_acq_rel);
}

DbCancelPoint::Running::~Running()
{
    // Lowered first, so that an interruption under way ends; the lock then waits for it.
    m_point.m_running.fetch_sub(1, std::memory_order_acq_rel);
    const std::lock_guard lock(m_point.m_mutex);
    auto& handles = m_point.m_handles;
    handles.erase(std::find(handles.begin(), handles.end(), m_handle));
}
