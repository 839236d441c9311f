// Times the change run's statement loop on the embedded engine through ODBC, exactly as the
// window drives it (without the window), against one set-based UPDATE of the same column.
//
//   velquor_bench [rows ...] [--key|--no-key|--both] [--limit SECONDS] [--refused] [--stop MS] [--undo]
//
// Prints one line per size and table kind: seconds, rows per second and the ratio to the
// set-based floor measured in the same run. --refused adds a trigger that refuses every change,
// --stop presses Stop after MS milliseconds; both run through the window's worker thread and
// print the reports the window would show, and the time from Stop to the end of the run.
// --undo times a run and then the undo of it (tables with a key only), and checks that every
// row has its old text again.

#include "changeengine.h"
#include "changeworker.h"
#include "sqlitefixture.h"
#include "undorecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

// Stops the run once it has taken longer than the limit, remembering how far it got.
class TimedObserver : public ChangeObserver {
public:
    explicit TimedObserver(double limitSeconds) : m_limitMs(qint64(limitSeconds * 1000)) { m_clock.start(); }

    bool rowStarting(qsizetype index, qsizetype) override
    {
        m_started = index;
        return m_clock.elapsed() <= m_limitMs;
    }
    void rowFailed(qsizetype index, const QString& description) override
    {
        std::fprintf(stderr, "row %lld rejected: %s\n", qlonglong(index), qPrintable(description));
    }
    qsizetype started() const { return m_started; }

private:
    QElapsedTimer m_clock;
    qint64 m_limitMs;
    qsizetype m_started = 0;
};

void MakeTable(const QString& path, qsizetype rows, bool withKey)
{
    QFile::remove(path);
    SqliteFixture::exec(path, {
        withKey ? QStringLiteral("CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, City TEXT)")
                : QStringLiteral("CREATE TABLE People (Name TEXT, City TEXT)"),
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                       "INSERT INTO People (Name, City) SELECT "
                       "printf('%s mcDONALD-%d o''neil', CASE x % 3 WHEN 0 THEN 'jEAN-luc' WHEN 1 THEN 'MARÍA josé' "
                       "ELSE 'anna smith' END, x), 'oslo' FROM n")
            .arg(rows),
    });
}

double Seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// One run through the worker, as the window drives it: reports acknowledged at once, Stop
// pressed after `stopAfterMs` (never when negative).
void RunThroughWorker(const QString& path, qsizetype rows, bool withKey, int stopAfterMs)
{
    ChangeWorker worker(SqliteFixture::detailsFor(path), {QStringLiteral("People"), QStringLiteral("Name"), CaseMode::Upper});
    int reports = 0;
    QEventLoop loop;
    QObject::connect(&worker, &ChangeWorker::refusal, &loop, [&] {
        ++reports;
        worker.reportShown();
    });
    QObject::connect(&worker, &ChangeWorker::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    QElapsedTimer sinceStop;
    if (stopAfterMs >= 0) {
        QTimer::singleShot(stopAfterMs, &loop, [&] {
            sinceStop.start();
            worker.stop();
        });
    }
    clock.start();
    worker.start();
    loop.exec();
    worker.wait(-1);
    const double seconds = Seconds(clock);
    const ChangeResult& result = worker.result();
    const char* outcome = result.outcome == ChangeResult::Outcome::Completed ? "done"
                          : result.outcome == ChangeResult::Outcome::Stopped ? "stopped"
                                                                              : "failed";
    std::printf("%-9lld %-6s %10.3f %8s %9lld %9lld %8d %10s  %s\n", qlonglong(rows), withKey ? "yes" : "no", seconds,
                outcome, qlonglong(result.counts.changed), qlonglong(result.counts.refused), reports,
                sinceStop.isValid() ? qPrintable(QString::number(Seconds(sinceStop) * 1000.0, 'f', 1)) : "-",
                qPrintable(result.failure));
    std::fflush(stdout);
}

// A run, then its undo, each timed from opening the connection to the end of its last batch.
void RunAndUndo(const QString& path, qsizetype rows)
{
    const ConnectionDetails details = SqliteFixture::detailsFor(path);
    const ChangeTarget target{QStringLiteral("People"), QStringLiteral("Name"), CaseMode::Upper};
    TimedObserver observer(1e9);
    QElapsedTimer clock;
    clock.start();
    ChangeEngine run(details, target);
    run.open();
    run.readColumn();
    run.run(observer);
    const double runSeconds = Seconds(clock);
    clock.restart();
    const UndoRecord record = run.undoRecord();
    const double recordSeconds = Seconds(clock);
    const qsizetype changed = run.counts().changed;

    clock.restart();
    ChangeEngine undo(details, record.target());
    undo.open();
    undo.loadRecord(record);
    undo.run(observer);
    const double undoSeconds = Seconds(clock);
    const qlonglong old =
        SqliteFixture::column(path, QStringLiteral("SELECT count(*) FROM People WHERE Name <> upper(Name)")).first().toLongLong();
    std::printf("%-9lld %10.3f %10.3f %10.3f %10lld %10lld %10lld %12lld\n", qlonglong(rows), runSeconds, recordSeconds,
                undoSeconds, qlonglong(changed), qlonglong(undo.counts().changed), qlonglong(undo.counts().changedMeanwhile),
                old);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SqliteFixture::InstallDriverList();

    QList<qsizetype> sizes;
    QList<bool> keys{true, false};
    double limit = 60;
    bool refused = false;
    int stopAfterMs = -1;
    bool undo = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--key")
            keys = {true};
        else if (args[i] == "--no-key")
            keys = {false};
        else if (args[i] == "--both")
            keys = {true, false};
        else if (args[i] == "--limit" && i + 1 < args.size())
            limit = args[++i].toDouble();
        else if (args[i] == "--refused")
            refused = true;
        else if (args[i] == "--stop" && i + 1 < args.size())
            stopAfterMs = args[++i].toInt();
        else if (args[i] == "--undo")
            undo = true;
        else
            sizes << args[i].toLongLong();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};

    SqliteFixture fixture;
    if (undo) {
        std::printf("%-9s %10s %10s %10s %10s %10s %10s %12s\n", "rows", "run s", "record s", "undo s", "changed",
                    "put back", "since", "old again");
        for (const qsizetype rows : sizes) {
            const QString path = fixture.databasePath(QStringLiteral("bench.db"));
            MakeTable(path, rows, true);
            RunAndUndo(path, rows);
        }
        return 0;
    }
    if (refused || stopAfterMs >= 0) {
        std::printf("%-9s %-6s %10s %8s %9s %9s %8s %10s  %s\n", "rows", "key", "seconds", "outcome", "changed",
                    "refused", "reports", "stop ms", "failure");
        for (const bool withKey : keys) {
            for (const qsizetype rows : sizes) {
                const QString path = fixture.databasePath(QStringLiteral("bench.db"));
                MakeTable(path, rows, withKey);
                if (refused) {
                    SqliteFixture::exec(path, {QStringLiteral("CREATE TRIGGER Refuse BEFORE UPDATE OF Name ON People "
                                                              "BEGIN SELECT RAISE(ABORT, 'People may not be changed'); END")});
                }
                RunThroughWorker(path, rows, withKey, stopAfterMs);
            }
        }
        return 0;
    }
    std::printf("%-9s %-6s %10s %10s %12s %10s %9s  %s\n", "rows", "key", "seconds", "read s", "rows/s", "floor s",
                "ratio", "note");
    for (const bool withKey : keys) {
        for (const qsizetype rows : sizes) {
            const QString path = fixture.databasePath(QStringLiteral("bench.db"));

            MakeTable(path, rows, withKey);
            QElapsedTimer floorClock;
            floorClock.start();
            SqliteFixture::exec(path, {QStringLiteral("UPDATE People SET Name = upper(Name)")});
            const double floor = Seconds(floorClock);

            MakeTable(path, rows, withKey);
            ChangeEngine engine(SqliteFixture::detailsFor(path), {QStringLiteral("People"), QStringLiteral("Name"), CaseMode::Upper});
            TimedObserver observer(limit);
            QElapsedTimer clock;
            clock.start();
            engine.open();
            engine.readColumn();
            const double readSeconds = Seconds(clock);
            const bool finished = engine.run(observer);
            double seconds = Seconds(clock);
            QString note;
            if (!finished) {
                const qsizetype done = qMax<qsizetype>(observer.started(), 1);
                seconds = seconds * double(rows) / double(done);
                note = QStringLiteral("stopped after %1 rows; extrapolated linearly (a lower bound)").arg(done);
            }
            std::printf("%-9lld %-6s %10.3f %10.3f %12.0f %10.4f %9.1f  %s\n", qlonglong(rows), withKey ? "yes" : "no",
                        seconds, readSeconds, double(rows) / seconds, floor, seconds / floor, qPrintable(note));
            std::fflush(stdout);
        }
    }
    return 0;
}
