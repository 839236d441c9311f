// Times the change run through ODBC, exactly as the window drives it (without the window),
// against one set-based UPDATE of the same column in the same engine. The engine is a live
// T-SQL server when VELQUOR_TEST_SQLSERVER names one (a scratch database is made and dropped),
// otherwise the embedded engine; --embedded chooses the embedded one regardless. The texts are
// about 60 characters long.
//
//   velquor_bench [rows ...] [--key|--no-key|--both] [--limit SECONDS] [--embedded] [--bound] [--worker]
//                 [--refused] [--stop MS] [--undo]
//
// Prints one line per size and table kind: seconds, where they went (read, computing the new
// texts, send, update, writing the change log, commit; "read" is what the run waited for the
// pieces, since the next one is read while a batch is sent), the ratio to the set-based floor
// (the mean of one UPDATE timed just before the run and one just after, each on a fresh table,
// since the machine's speed may drift while it runs), and the process's peak resident memory
// (VmHWM) during the run,
// whole and above what the process held before it. --worker runs the change on the window's
// worker thread with its signals handled as they come, as the window does (where the time went
// is then not told). --bound sends the new texts as rows of bound values, as on servers without
// JSON, instead of as JSON. --refused adds a trigger that refuses every change, --stop presses
// Stop after MS milliseconds; both run on the embedded engine through the window's worker thread
// and print the reports the window would show, and the time from Stop to the end of the run.
// --undo times a run and then the undo of it (tables with a key only, embedded engine), and
// checks that every row has its old text again. The runs' change logs go to a folder of the
// benchmark's own.

#include "changeengine.h"
#include "changeworker.h"
#include "liveserver.h"
#include "sqlitefixture.h"
#include "undorecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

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

// The embedded engine's test table: a text column whose values need every case rule.
void MakeTable(const QString& path, qsizetype rows, bool withKey)
{
    QFile::remove(path);
    SqliteFixture::exec(path, {
        withKey ? QStringLiteral("CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, City TEXT)")
                : QStringLiteral("CREATE TABLE People (Name TEXT, City TEXT)"),
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                       "INSERT INTO People (Name, City) SELECT "
                       "printf('%s mcDONALD-%d o''neil of the north-east quarter', CASE x % 3 WHEN 0 THEN 'jEAN-luc' "
                       "WHEN 1 THEN 'MARÍA josé' "
                       "ELSE 'anna smith' END, x), 'oslo' FROM n")
            .arg(rows),
    });
}

// Where the benchmark's table lives: made afresh before each timing.
class BenchDatabase {
public:
    virtual ~BenchDatabase() = default;
    virtual QString name() const = 0;
    virtual void makeTable(qsizetype rows, bool withKey) = 0;
    virtual void exec(const QString& statement) = 0;
    virtual ConnectionDetails details() const = 0;
};

class EmbeddedDatabase : public BenchDatabase {
public:
    QString name() const override { return QStringLiteral("embedded engine (SQLite through its ODBC driver)"); }
    void makeTable(qsizetype rows, bool withKey) override { MakeTable(m_path, rows, withKey); }
    void exec(const QString& statement) override { SqliteFixture::exec(m_path, {statement}); }
    ConnectionDetails details() const override { return SqliteFixture::detailsFor(m_path); }

private:
    SqliteFixture m_fixture;
    QString m_path = m_fixture.databasePath(QStringLiteral("bench.db"));
};

// A scratch database on the live server, dropped at the end.
class LiveDatabase : public BenchDatabase {
public:
    LiveDatabase() : m_database(LiveServer::createScratchDatabase()) {}
    ~LiveDatabase() override
    {
        try {
            LiveServer::dropScratchDatabase(m_database);
        } catch (const DbError& error) {
            std::fprintf(stderr, "scratch database %s left behind: %s\n", qPrintable(m_database),
                         qPrintable(error.description()));
        }
    }
    QString name() const override
    {
        return QStringLiteral("live T-SQL server %1").arg(LiveServer::detailsFor(m_database).server);
    }
    void makeTable(qsizetype rows, bool withKey) override
    {
        // The rows come from a cross join of digits, which every T-SQL engine takes.
        LiveServer::exec(m_database, {
            QStringLiteral("IF OBJECT_ID('dbo.People') IS NOT NULL DROP TABLE dbo.People;"),
            withKey ? QStringLiteral("CREATE TABLE dbo.People (Id int NOT NULL PRIMARY KEY, Name nvarchar(100), City nvarchar(40));")
                    : QStringLiteral("CREATE TABLE dbo.People (Id int NOT NULL, Name nvarchar(100), City nvarchar(40));"),
            QStringLiteral("WITH d AS (SELECT v FROM (VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)) AS t(v)), "
                           "n AS (SELECT a.v + 10 * b.v + 100 * c.v + 1000 * e.v + 10000 * f.v + 100000 * g.v "
                           "+ 1000000 * h.v + 1 AS x FROM d a CROSS JOIN d b CROSS JOIN d c CROSS JOIN d e "
                           "CROSS JOIN d f CROSS JOIN d g CROSS JOIN d h) "
                           "INSERT INTO dbo.People (Id, Name, City) SELECT x, CONCAT(CASE x % 3 WHEN 0 THEN N'jEAN-luc' "
                           "WHEN 1 THEN N'MARÍA josé' ELSE N'anna smith' END, N' mcDONALD-', x, N' o''neil of the north-east quarter'), N'oslo' "
                           "FROM n WHERE x <= %1;")
                .arg(rows),
        });
    }
    void exec(const QString& statement) override { LiveServer::exec(m_database, {statement}); }
    ConnectionDetails details() const override { return LiveServer::detailsFor(m_database); }

private:
    QString m_database;
};

// A memory figure of this process in bytes, from /proc/self/status (Linux; 0 elsewhere): the
// peak resident size since the last reset (VmHWM) or the resident size now (VmRSS).
qint64 MemoryFigure(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

void ResetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

double Megabytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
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

// One run through the worker thread as the window drives it: its signals handled by an event
// loop as they come, refusals acknowledged at once.
ChangeResult RunWorker(const ConnectionDetails& details, const ChangeTarget& target)
{
    ChangeWorker worker(details, target);
    QEventLoop loop;
    QObject::connect(&worker, &ChangeWorker::refusal, &loop, [&] { worker.reportShown(); });
    QObject::connect(&worker, &ChangeWorker::finished, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    worker.wait(-1);
    return worker.result();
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
    // The runs' change logs go to a folder of the benchmark's own, removed at the end.
    const QTemporaryDir stateFolder;
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder.path()));
    const QStringList args = app.arguments().mid(1);
    const bool refusedOrStop = args.contains(QStringLiteral("--refused")) || args.contains(QStringLiteral("--stop"))
                               || args.contains(QStringLiteral("--undo"));
    const bool live = LiveServer::configured() && !args.contains(QStringLiteral("--embedded")) && !refusedOrStop;
    if (live)
        LiveServer::InstallDriverList();
    else
        SqliteFixture::InstallDriverList();

    QList<qsizetype> sizes;
    QList<bool> keys{true, false};
    double limit = 60;
    bool refused = false;
    int stopAfterMs = -1;
    bool undo = false;
    bool bound = false;
    bool throughWorker = false;
    // The mode and Smart capitals of the timed run; the floor stays the server's UPPER.
    CaseMode mode = CaseMode::Upper;
    CaseOptions options;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--key")
            keys = {true};
        else if (args[i] == "--no-key")
            keys = {false};
        else if (args[i] == "--both")
            keys = {true, false};
        else if (args[i] == "--limit" && i + 1 < args.size())
            limit = args[++i].toDouble();
        else if (args[i] == "--embedded")
            continue;
        else if (args[i] == "--refused")
            refused = true;
        else if (args[i] == "--stop" && i + 1 < args.size())
            stopAfterMs = args[++i].toInt();
        else if (args[i] == "--undo")
            undo = true;
        else if (args[i] == "--bound")
            bound = true;
        else if (args[i] == "--worker")
            throughWorker = true;
        else if (args[i] == "--mode" && i + 1 < args.size())
            mode = ModeFromCaption(args[++i]).value_or(CaseMode::Upper);
        else if (args[i] == "--smart")
            options.smartCapitals = true;
        else
            sizes << args[i].toLongLong();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};

    if (undo) {
        SqliteFixture fixture;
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
        SqliteFixture fixture;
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
    std::unique_ptr<BenchDatabase> database;
    if (live)
        database = std::make_unique<LiveDatabase>();
    else
        database = std::make_unique<EmbeddedDatabase>();
    std::printf("engine: %s\n", qPrintable(database->name()));
    std::printf("%-9s %-4s %9s %8s %8s %8s %8s %8s %8s %9s %7s %9s %9s  %s\n", "rows", "key", "seconds", "read",
                "compute", "send", "update", "log", "commit", "floor", "ratio", "peak MB", "run MB", "note");
    for (const bool withKey : keys) {
        for (const qsizetype rows : sizes) {
            const auto timeFloor = [&] {
                database->makeTable(rows, withKey);
                QElapsedTimer floorClock;
                floorClock.start();
                database->exec(QStringLiteral("UPDATE People SET Name = UPPER(Name)"));
                return Seconds(floorClock);
            };
            const double floorBefore = timeFloor();

            database->makeTable(rows, withKey);
            const qint64 baseline = MemoryFigure("VmRSS");
            ResetPeakMemory();
            if (throughWorker) {
                QElapsedTimer clock;
                clock.start();
                const ChangeResult result =
                    RunWorker(database->details(), {QStringLiteral("People"), QStringLiteral("Name"), mode, options});
                const double seconds = Seconds(clock);
                const qint64 peak = MemoryFigure("VmHWM");
                const double floor = (floorBefore + timeFloor()) / 2;
                std::printf("%-9lld %-4s %9.2f %8s %8s %8s %8s %8s %8s %9.3f %7.1f %9.1f %9.1f  %s\n", qlonglong(rows),
                            withKey ? "yes" : "no", seconds, "-", "-", "-", "-", "-", "-", floor, seconds / floor,
                            Megabytes(peak), Megabytes(peak - baseline),
                            qPrintable(result.outcome == ChangeResult::Outcome::Completed
                                           ? QStringLiteral("%1 changed").arg(result.counts.changed)
                                           : QStringLiteral("not completed: ") + result.failure));
                std::fflush(stdout);
                continue;
            }
            auto engine = std::make_unique<ChangeEngine>(
                database->details(), ChangeTarget{QStringLiteral("People"), QStringLiteral("Name"), mode, options});
            if (bound)
                engine->setTransfer(ChangeEngine::Transfer::BoundRows);
            TimedObserver observer(limit);
            QElapsedTimer clock;
            clock.start();
            engine->open();
            engine->readColumn();
            const bool finished = engine->run(observer);
            double seconds = Seconds(clock);
            const qint64 peak = MemoryFigure("VmHWM");
            QString note;
            if (!finished) {
                const qsizetype done = qMax<qsizetype>(observer.started(), 1);
                seconds = seconds * double(rows) / double(done);
                note = QStringLiteral("stopped after %1 rows; extrapolated linearly (a lower bound)").arg(done);
            }
            const ChangeTimings t = engine->timings();
            engine.reset();  // its connections closed before the table is made again
            const double floor = (floorBefore + timeFloor()) / 2;
            std::printf("%-9lld %-4s %9.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %9.3f %7.1f %9.1f %9.1f  %s\n",
                        qlonglong(rows), withKey ? "yes" : "no", seconds, double(t.read) / 1e9, double(t.compute) / 1e9,
                        double(t.send) / 1e9, double(t.update) / 1e9, double(t.log) / 1e9, double(t.commit) / 1e9,
                        floor, seconds / floor, Megabytes(peak), Megabytes(peak - baseline), qPrintable(note));
            std::fflush(stdout);
        }
    }
    return 0;
}
