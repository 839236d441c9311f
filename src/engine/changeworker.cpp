/*
 * Runs a change or an undo on a thread of its own. work() opens a ChangeEngine there, publishes
 * its cancel point under m_mutex, and runs it with an Observer that turns the engine's calls into
 * signals and blocks while a refusal is shown. stop() sets the flag, cancels the statement, wakes
 * a report wait and has a timer cancel again every 50 ms while the thread lives. Committed counts
 * and the journal path are kept under the mutex, so committedResult() can answer from any thread.
 */
#include "changeworker.h"

#include "changereport.h"
#include "statementcancel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cmath>

namespace {

// How often a stopped run's statement is cancelled again until the thread ends.
constexpr int kCancelAgainMilliseconds = 50;

// Counts, across the program, the abandoned workers whose thread has not ended: abandon() raises
// it and each worker's end handler lowers it once.
std::atomic<int> g_abandonedRunning{0};

}  // namespace

// The engine's observer on the run's thread: the bar, the refusals, and Stop.
class ChangeWorker::Observer : public ChangeObserver {
public:
    Observer(ChangeWorker& worker, ChangeEngine& engine) : m_worker(worker), m_engine(engine) {}

    bool rowStarting(qsizetype index, qsizetype count) override
    {
        if (m_worker.stopRequested())
            return false;
        // The log path is noted once, at the first row, so that committedResult() can name the
        // change log even if the run is given up later.
        if (!m_journalNoted) {
            m_journalNoted = true;
            m_worker.noteJournal(m_engine.undoRecordPath());
        }
        const double percent = double(index + 1) / double(count) * 100.0;
        // m_shown starts at -1, so the first row always emits; after that only a new rounded value
        // does: of 1000 rows, index 4 gives 0.5, rounded to 1 and emitted, and index 5 gives 0.6,
        // still 1, so nothing.
        if (const long shown = std::lround(percent); shown != m_shown) {
            m_shown = shown;
            emit m_worker.progress(percent);
        }
        return true;
    }

    void rowsSent(qsizetype index, qsizetype count) override
    {
        // The first call always passes, since the clock starts invalid; calls within
        // kCountsMilliseconds of the last signal are dropped, not deferred.
        if (m_clock.isValid() && m_clock.elapsed() < kCountsMilliseconds)
            return;
        m_clock.start();
        emit m_worker.rowsSent(index + 1, count);
    }

    void batchCommitted() override { m_worker.noteCommitted(m_engine.counts()); }

    void rowFailed(qsizetype index, const QString& description) override
    {
        // Only a refusal the tally accepts is shown; any other returns at once, with no signal and
        // no wait.
        if (!tally.add(description))
            return;
        m_worker.expectReport();  // before the signal: the owner may answer before the wait begins
        const RowName row = m_engine.rowName(index);
        emit m_worker.refusal(m_worker.undoing() ? RefusedUndoRowText(row, description) : RefusedRowText(row, description));
        m_worker.waitForReport();
    }

    bool stopRequested() override { return m_worker.stopRequested(); }

    RefusalTally tally;

private:
    ChangeWorker& m_worker;
    ChangeEngine& m_engine;
    long m_shown = -1;
    bool m_journalNoted = false;
    QElapsedTimer m_clock;  // since rows were last told to be with the server
};

ChangeWorker::ChangeWorker(ConnectionDetails details, UndoRecord undo, QObject* parent)
    : ChangeWorker(std::move(details), undo.target(), parent)
{
    m_undo = std::move(undo);
}

ChangeWorker::ChangeWorker(ConnectionDetails details, ChangeTarget target, QObject* parent)
    : QObject(parent)
    , m_details(std::move(details))
    , m_target(std::move(target))
{
    m_cancelAgain.setInterval(kCancelAgainMilliseconds);
    connect(&m_cancelAgain, &QTimer::timeout, this, [this] {
        if (isRunning())
            cancelStatement();
        else
            m_cancelAgain.stop();
    });
}

ChangeWorker::~ChangeWorker()
{
    stop();
    while (!wait(1000)) {
    }
}

void ChangeWorker::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { work(); }));
    m_thread->start();
}

void ChangeWorker::stop()
{
    m_stop.store(true, std::memory_order_release);
    cancelStatement();
    {
        const std::lock_guard lock(m_mutex);
        m_reportPending = false;
    }
    m_reportDone.notify_all();
    // stop() may be called from any thread, so the timer is started through this object's own
    // thread, and only while the run's thread still lives.
    QMetaObject::invokeMethod(this, [this] {
        if (isRunning())
            m_cancelAgain.start();
    });
}

void ChangeWorker::cancelStatement()
{
    const std::lock_guard lock(m_mutex);
    // There is no point to cancel before the engine has opened or after work() has dropped it; a
    // stop in the first gap reaches the connection from work() right after open().
    if (m_cancelPoint)
        m_cancelPoint->cancel();
}

void ChangeWorker::reportShown()
{
    {
        const std::lock_guard lock(m_mutex);
        m_reportPending = false;
    }
    m_reportDone.notify_all();
}

void ChangeWorker::expectReport()
{
    const std::lock_guard lock(m_mutex);
    m_reportPending = true;
}

void ChangeWorker::waitForReport()
{
    std::unique_lock lock(m_mutex);
    m_reportDone.wait(lock, [this] { return !m_reportPending || stopRequested(); });
}

bool ChangeWorker::wait(int milliseconds)
{
    if (!m_thread)
        return true;
    // Waits in slices of at most kCancelAgainMilliseconds so a requested stop is cancelled again
    // between them: wait(120) tries 50, 50, then about 20 ms, then returns false. A negative time
    // is forever to QDeadlineTimer, so the first slice then has no limit.
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (m_thread->wait(QDeadlineTimer(qMin<qint64>(left, kCancelAgainMilliseconds))))
            return true;
        if (stopRequested())
            cancelStatement();
        if (deadline.hasExpired())
            return false;
    }
}

bool ChangeWorker::isRunning() const
{
    return m_thread && !m_thread->isFinished();
}

void ChangeWorker::noteJournal(const QString& path)
{
    const std::lock_guard lock(m_mutex);
    m_journalPath = path;
}

void ChangeWorker::noteCommitted(const ChangeCounts& counts)
{
    const std::lock_guard lock(m_mutex);
    m_committedCounts = counts;
}

ChangeResult ChangeWorker::committedResult() const
{
    // Counts and path are read together under the mutex; the record is built from the log outside
    // it, and none is set when no row has started and no undo runs.
    ChangeResult result;
    result.outcome = ChangeResult::Outcome::Stopped;
    result.stage = ChangeResult::Stage::Change;
    QString path;
    {
        const std::lock_guard lock(m_mutex);
        result.counts = m_committedCounts;
        path = m_journalPath;
    }
    result.refused = result.counts.refused;
    if (m_undo) {
        // What the undo has not put back is what its log still holds.
        result.undo = UndoRecord::fromJournal(m_undo->journalPath());
    } else if (!path.isEmpty()) {
        result.undo = UndoRecord::fromJournal(path);
    }
    return result;
}

void ChangeWorker::abandon()
{
    stop();
    // Cancelling again and again would only keep the window's thread busy from now on.
    m_cancelAgain.stop();
    // Every signal of this worker is cut, so nothing more reaches the owner; the timer's
    // connection, whose sender is the timer, is not affected.
    disconnect(this, nullptr, nullptr, nullptr);
    ++g_abandonedRunning;
    auto ended = [this] {
        // exchange() lets only the first caller lower the count and schedule deletion, since both
        // the finished signal and the direct call below may run.
        if (m_abandonEnded.exchange(true))
            return;
        --g_abandonedRunning;
        deleteLater();
    };
    if (m_thread)
        connect(m_thread.get(), &QThread::finished, this, ended);
    // It may have ended before the connection was made.
    if (!isRunning())
        ended();
}

int ChangeWorker::abandonedRunning()
{
    return g_abandonedRunning.load();
}

void ChangeWorker::work()
{
    ChangeResult result;
    {
        ChangeEngine engine(m_details, m_target);
        Observer observer(*this, engine);
        try {
            result.stage = ChangeResult::Stage::Open;
            engine.open();
            {
                const std::lock_guard lock(m_mutex);
                m_cancelPoint = engine.cancelPoint();
            }
            // A stop that came during the login reaches the connection now.
            if (stopRequested())
                cancelStatement();
            result.stage = ChangeResult::Stage::Read;
            if (m_undo)
                engine.loadRecord(*m_undo);
            else
                engine.readColumn();
            result.stage = ChangeResult::Stage::Change;
            result.outcome = engine.run(observer) ? ChangeResult::Outcome::Completed : ChangeResult::Outcome::Stopped;
        } catch (const DbCancelled&) {
            result.outcome = ChangeResult::Outcome::Stopped;
        } catch (const Failure& failure) {
            // A failure that comes once a stop was requested counts as Stopped, though its
            // description is kept.
            result.outcome = stopRequested() ? ChangeResult::Outcome::Stopped : ChangeResult::Outcome::Failed;
            result.failure = failure.description();
        } catch (const std::exception& failure) {
            result.outcome = ChangeResult::Outcome::Failed;
            result.failure = QString::fromLocal8Bit(failure.what());
        }
        result.counts = engine.counts();
        result.refused = observer.tally.refused();
        result.unshownMessages = observer.tally.unshownMessages();
        // An undo leaves what its log still holds (nothing once it is complete and the log gone).
        if (m_undo)
            result.undo = UndoRecord::fromJournal(m_undo->journalPath());
        else if (result.stage == ChangeResult::Stage::Change)
            result.undo = engine.undoRecord();
        const std::lock_guard lock(m_mutex);
        // The point is dropped before the engine closes at the end of this scope, so a later
        // stop() finds nothing to cancel.
        m_cancelPoint.reset();
    }  // the connection closes here, on the thread that opened it
    m_result = std::move(result);
    emit finished();
}
