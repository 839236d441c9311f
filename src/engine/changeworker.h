#pragma once

#include "changeengine.h"
#include "refusaltally.h"
#include "undorecord.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// What a change run came to, once its thread has ended.
struct ChangeResult {
    enum class Outcome { Completed, Stopped, Failed };
    // Where a failed run failed: opening the connection, reading the column, changing rows.
    enum class Stage { Open, Read, Change };

    Outcome outcome = Outcome::Completed;
    Stage stage = Stage::Open;
    QString failure;  // the driver's description when the run failed
    ChangeCounts counts;
    qsizetype refused = 0;
    int unshownMessages = 0;
    // After a run: its change log, for an undo (nothing when it failed before it read the
    // column). After an undo: the rows of its record it did not put back.
    UndoRecord undo;
    // The owner gave up waiting for the stopped run's last statement: the counts and the record
    // are those of the batches committed until then.
    bool givenUp = false;
};

// Runs one change on a thread of its own, with a connection of its own opened on that thread,
// so that the window answers while a statement waits. Tells its owner, in order and through
// queued signals, how far the run is and which refusals to report; the run waits while a report
// is shown. stop() cancels the statement in flight: the batch in flight is rolled back and
// nothing more is sent. A server may end a cancelled statement only much later (Babelfish, once
// another session's lock is gone): the owner may then abandon() the worker and go on with what
// the committed batches did, while the thread ends by itself; it commits nothing more, since its
// connection refuses every commit once cancelled.
class ChangeWorker : public QObject {
    Q_OBJECT

public:
    ChangeWorker(ConnectionDetails details, ChangeTarget target, QObject* parent = nullptr);
    // An undo: puts back the old text of the record's rows that still hold their new text, on
    // the record's database, reached with these details.
    ChangeWorker(ConnectionDetails details, UndoRecord undo, QObject* parent = nullptr);
    // Stops the run and waits for its thread.
    ~ChangeWorker() override;

    void start();
    // Safe from any thread, any number of times. The statement in flight is cancelled again
    // until the thread ends, so a statement that was just starting is caught as well.
    void stop();
    bool stopRequested() const { return m_stop.load(std::memory_order_acquire); }
    // The owner has shown the report of a refusal: the run goes on.
    void reportShown();

    // Waits up to `milliseconds` for the thread to end; true when it has (or never started).
    bool wait(int milliseconds);
    bool isRunning() const;
    // Valid after finished().
    const ChangeResult& result() const { return m_result; }
    UndoRecord takeUndoRecord() { return std::move(m_result.undo); }
    bool undoing() const { return m_undo.has_value(); }

    // What the batches committed so far did, from any thread while the run works: the outcome
    // of a run that is given up after stop(). Stopped, with the counts and the record of the
    // committed batches.
    ChangeResult committedResult() const;
    // The owner stops waiting for a stopped run: no signal reaches it any more, and the worker
    // deletes itself once its thread has ended. The caller lets go of it.
    void abandon();
    // Workers abandoned whose thread has not ended yet, in the whole program.
    static int abandonedRunning();

    // How often rowsSent() comes at most.
    static constexpr int kCountsMilliseconds = 200;

signals:
    // The share of rows started, 0 to 100, whenever its rounded value changes.
    void progress(double percent);
    // Rows with the server (sent in the batch in flight, or done) of the rows it counted, at
    // most every kCountsMilliseconds.
    void rowsSent(qint64 done, qint64 total);
    // The first refusal with its server message: the text names the row. The run waits until
    // reportShown() or stop().
    void refusal(const QString& text);
    void finished();

private:
    class Observer;

    void work();
    void cancelStatement();
    // On the run's thread: a report is about to be asked for; then waits until it is shown or
    // the run is stopped.
    void expectReport();
    void waitForReport();
    void noteJournal(const QString& path);
    void noteCommitted(const ChangeCounts& counts);

    ConnectionDetails m_details;
    ChangeTarget m_target;
    std::optional<UndoRecord> m_undo;
    std::unique_ptr<QThread> m_thread;
    QTimer m_cancelAgain;
    std::atomic<bool> m_stop{false};

    std::atomic<bool> m_abandonEnded{false};

    mutable std::mutex m_mutex;  // guards the five below
    std::condition_variable m_reportDone;
    bool m_reportPending = false;
    std::shared_ptr<DbCancelPoint> m_cancelPoint;
    ChangeCounts m_committedCounts;
    QString m_journalPath;

    ChangeResult m_result;  // written by the run's thread before finished()
};
