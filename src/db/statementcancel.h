#pragma once

#include "database.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Raised by a statement of a connection that was cancelled: the statement was stopped by the
// server or driver, or was never started.
class DbCancelled : public DbError {
public:
    DbCancelled();
};

// The statements of one connection that another thread may cancel. Each statement runs inside a
// Running scope; cancel() stops the ones running (ODBC SQLCancel) and makes every later one
// throw DbCancelled before it starts. A transaction can still be rolled back afterwards.
class DbCancelPoint {
public:
    DbCancelPoint() = default;
    DbCancelPoint(const DbCancelPoint&) = delete;
    DbCancelPoint& operator=(const DbCancelPoint&) = delete;

    // Safe from any thread, any number of times. A statement that was about to start when the
    // call came may still run: callers that must be sure call again until the work has ended.
    void cancel();
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Another connection's statements that serve this one's work: cancelling this cancels
    // them too (at once, when this was cancelled already). Safe from any thread.
    void alsoCancel(const std::shared_ptr<DbCancelPoint>& other);
    // Throws DbCancelled once the connection is cancelled.
    void throwIfCancelled() const;

    // Runs on the connection's thread as it is about to commit, before it looks whether it was
    // cancelled: lets a test land a cancel at that moment. Nothing by default.
    void setBeforeCommit(std::function<void()> action) { m_beforeCommit = std::move(action); }
    void beforeCommit() const
    {
        if (m_beforeCommit)
            m_beforeCommit();
    }

    // For a driver whose SQLCancel interrupts the whole connection through any statement but is
    // unsafe on the statement that is running (the embedded engine's): cancel() then calls it
    // on this idle handle of the connection's. nullptr ends that; the caller frees the handle.
    void setConnectionInterrupt(void* idleStatementHandle);

    // Closing the connection frees, in the driver manager, every statement handle made on it.
    // A native statement keeps the number of the opening it was made in; once the connection
    // has closed since, its handle is neither used nor freed again.
    int opening() const { return m_opening.load(std::memory_order_acquire); }
    void connectionClosed() { m_opening.fetch_add(1, std::memory_order_acq_rel); }
    bool closedSince(int opening) const { return this->opening() != opening; }
    // Throws DbError when the connection has closed since the given opening.
    void throwIfClosedSince(int opening) const;

    // One statement handle running on the connection, for the scope; throws DbCancelled
    // instead when the connection is cancelled.
    class Running {
    public:
        Running(DbCancelPoint& point, void* statementHandle);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        DbCancelPoint& m_point;
        void* m_handle;
    };

private:
    void interruptConnection();

    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_running{0};
    std::atomic<int> m_opening{0};
    std::mutex m_mutex;  // held while handles are cancelled, so none is freed meanwhile
    std::vector<void*> m_handles;
    std::vector<std::weak_ptr<DbCancelPoint>> m_others;
    void* m_connectionInterrupt = nullptr;
    std::function<void()> m_beforeCommit;
};
