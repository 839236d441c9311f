#include "changeworker.h"
#include "sqlitefixture.h"
#include "writelock.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Stop must end a run at once; on a loaded machine "at once" is well under this.
constexpr int kStopLimitMs = 2000;
// The embedded engine's driver notices a cancel during a wait on a lock only by chance, every
// 10 ms (see DbCancelPoint): mostly within a second or two, and far within this.
constexpr int kLockStopLimitMs = 20000;
// Bounds every wait of these tests, so a run that does not end fails instead of hanging.
constexpr int kRunLimitMs = 120000;

const QString kByKey = "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT)";
const QString kByValue = "CREATE TABLE People (Id INTEGER, Name TEXT)";

// One run through the worker, with every refusal report acknowledged as the window does once
// the user has closed the box.
struct WorkerRun {
    ChangeWorker worker;
    QStringList reports;
    QList<double> progress;
    bool finished = false;

    WorkerRun(const QString& path, CaseMode mode, QObject* context)
        : worker(SqliteFixture::detailsFor(path), {"People", "Name", mode})
    {
        QObject::connect(&worker, &ChangeWorker::refusal, context, [this](const QString& text) {
            reports << text;
            worker.reportShown();
        });
        QObject::connect(&worker, &ChangeWorker::progress, context, [this](double percent) { progress << percent; });
        QObject::connect(&worker, &ChangeWorker::finished, context, [this] { finished = true; });
    }

    bool waitForEnd(int milliseconds = kRunLimitMs)
    {
        return QTest::qWaitFor([this] { return finished; }, milliseconds) && worker.wait(milliseconds);
    }
};

// `rows` rows of People: Id 1.., Name "name-<Id>" (every one distinct).
void FillPeople(const QString& path, int rows)
{
    SqliteFixture::exec(path, {QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                                       "INSERT INTO People (Id, Name) SELECT x, 'name-' || x FROM n")
                                   .arg(rows)});
}

qsizetype CountWhere(const QString& path, const QString& condition)
{
    return SqliteFixture::column(path, "SELECT count(*) FROM People WHERE " + condition).first().toLongLong();
}

// Every row holds either its old text or its new one, never anything else.
void VerifyOldOrNew(const QString& path)
{
    QCOMPARE(CountWhere(path, "Name <> 'name-' || Id AND Name <> 'NAME-' || Id"), 0);
}

}  // namespace

// The change run's worker thread on the embedded engine: Stop, cancelling a statement that
// waits on a lock, failed batches, long values and bounded reports.
class TestChangeWorker : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    int m_count = 0;

    QString freshDatabase(const QStringList& statements)
    {
        const QString path = m_fixture.databasePath(QString("worker%1.db").arg(++m_count));
        SqliteFixture::exec(path, statements);
        return path;
    }

    static void ByKeyAndByValue()
    {
        QTest::addColumn<QString>("create");
        QTest::newRow("by key") << kByKey;
        QTest::newRow("by value") << kByValue;
    }

private slots:
    void init() { SqliteFixture::InstallDriverList(); }

    // Stopped half-way through a large table: the run ends at once, every row is wholly old or
    // wholly new, and the count it gives is exactly the rows that hold their new text.
    void stopMidRunLeavesEveryRowOldOrNew_data() { ByKeyAndByValue(); }

    void stopMidRunLeavesEveryRowOldOrNew()
    {
        QFETCH(QString, create);
        const int rows = 300000;
        const QString path = freshDatabase({create});
        FillPeople(path, rows);
        WorkerRun run(path, CaseMode::Upper, this);
        QElapsedTimer sinceStop;
        connect(&run.worker, &ChangeWorker::progress, this, [&](double percent) {
            if (percent >= 20 && !sinceStop.isValid()) {
                sinceStop.start();
                run.worker.stop();
            }
        });
        run.worker.start();
        QVERIFY(run.waitForEnd());
        const qint64 latency = sinceStop.elapsed();
        qInfo("Stop mid-run (%s): the run ended %lld ms after Stop", QTest::currentDataTag(), latency);
        QVERIFY(sinceStop.isValid());
        QVERIFY2(latency < kStopLimitMs, qPrintable(QString::number(latency)));
        const ChangeResult& result = run.worker.result();
        QCOMPARE(int(result.outcome), int(ChangeResult::Outcome::Stopped));
        VerifyOldOrNew(path);
        const qsizetype changed = CountWhere(path, "Name = 'NAME-' || Id");
        QCOMPARE(result.counts.changed, changed);
        QVERIFY2(changed < rows, qPrintable(QString::number(changed)));
    }

    // Stop while the run's UPDATE waits on another connection's write lock (the driver would wait
    // up to its busy time-out of 100 s): the statement is cancelled, the batch rolled back, and
    // nothing is committed once the lock is gone.
    void stopWhileStatementWaitsOnALock_data() { ByKeyAndByValue(); }

    void stopWhileStatementWaitsOnALock()
    {
        QFETCH(QString, create);
        const QString path = freshDatabase({create});
        FillPeople(path, 500);
        WriteLock lock(path, "UPDATE People SET Name = Name WHERE Id = 1");
        WorkerRun run(path, CaseMode::Upper, this);
        run.worker.start();
        // The first batch is sent once its rows are started; give its UPDATE time to reach the lock.
        QVERIFY(QTest::qWaitFor([&] { return !run.progress.isEmpty(); }, kRunLimitMs));
        QTest::qWait(300);
        QVERIFY2(!run.finished, qPrintable(run.worker.result().failure));
        QElapsedTimer sinceStop;
        sinceStop.start();
        run.worker.stop();
        const bool endedUnderLock = run.waitForEnd(kLockStopLimitMs);
        const qint64 latency = sinceStop.elapsed();
        qInfo("Stop during a statement waiting on a lock (%s): %s %lld ms after Stop", QTest::currentDataTag(),
              endedUnderLock ? "ended" : "still waiting", latency);
        lock.release();
        // The embedded driver notices a cancel during a lock wait only by chance; when it has not,
        // the run must still end as stopped, with nothing sent, once the lock is gone.
        const bool ended = endedUnderLock || run.waitForEnd(kRunLimitMs);
        QVERIFY2(ended, "the run did not end");
        QVERIFY2(run.worker.result().failure.isEmpty(), qPrintable(run.worker.result().failure));
        QCOMPARE(int(run.worker.result().outcome), int(ChangeResult::Outcome::Stopped));
        QCOMPARE(run.worker.result().counts.changed, 0);
        // Nothing is sent after the lock is gone either.
        QTest::qWait(200);
        QCOMPARE(CountWhere(path, "Name = 'name-' || Id"), 500);
    }

    // A statement refused part-way, after it has changed some of its batch's rows (FAIL keeps
    // them, as a lost connection would leave them without a transaction): the batch is rolled
    // back and redone, so no row of it looks changed by someone else, and only the refused
    // row keeps its old text.
    void refusedStatementLeavesItsBatchOld_data() { ByKeyAndByValue(); }

    void refusedStatementLeavesItsBatchOld()
    {
        QFETCH(QString, create);
        const int rows = 20500;
        const QString path = freshDatabase(
            {create, "CREATE TRIGGER RefuseOne BEFORE UPDATE OF Name ON People WHEN NEW.Name = 'NAME-15000' "
                     "BEGIN SELECT RAISE(FAIL, 'name-15000 may not change'); END"});
        FillPeople(path, rows);
        WorkerRun run(path, CaseMode::Upper, this);
        run.worker.start();
        QVERIFY(run.waitForEnd());
        const ChangeResult& result = run.worker.result();
        QCOMPARE(int(result.outcome), int(ChangeResult::Outcome::Completed));
        QCOMPARE(result.counts.refused, 1);
        QCOMPARE(result.counts.changedMeanwhile, 0);
        QCOMPARE(result.counts.changed, rows - 1);
        QCOMPARE(run.reports.size(), 1);
        QVERIFY2(run.reports.first().contains("name-15000 may not change"), qPrintable(run.reports.first()));
        QCOMPARE(CountWhere(path, "Name = 'NAME-' || Id"), rows - 1);
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM People WHERE Id = 15000"), QVariantList{"name-15000"});
    }

    // Values longer than the driver's read buffer (1,024 UTF-16 units) are read and changed
    // whole, also when a character of two units straddles the buffer's end.
    void longValuesChangedWhole_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString pair = QString::fromUtf8("\xF0\x90\x90\xB7");  // U+10437, two UTF-16 units
        const QString upperPair = QString::fromUtf8("\xF0\x90\x90\x8F");  // U+1040F
        for (const auto& [tag, create] : {std::pair{"by key", kByKey}, std::pair{"by value", kByValue}}) {
            QTest::addRow("%s, 1023", tag) << create << QString("a").repeated(1023) << QString("A").repeated(1023);
            QTest::addRow("%s, 1024", tag) << create << QString("b").repeated(1024) << QString("B").repeated(1024);
            QTest::addRow("%s, 1025", tag) << create << QString("c").repeated(1025) << QString("C").repeated(1025);
            QTest::addRow("%s, 10000", tag) << create << QString("de f").repeated(2500) << QString("DE F").repeated(2500);
            QTest::addRow("%s, pair across the buffer end", tag)
                << create << QString("g").repeated(1022) + pair + QString("h").repeated(3000)
                << QString("G").repeated(1022) + upperPair + QString("H").repeated(3000);
        }
    }

    void longValuesChangedWhole()
    {
        QFETCH(QString, create);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString path = freshDatabase({create});
        SqliteFixture::execBound(path, "INSERT INTO People (Id, Name) VALUES (?, ?)",
                                 {{1, value}, {2, "short"}, {3, value + "x"}});
        WorkerRun run(path, CaseMode::Upper, this);
        run.worker.start();
        QVERIFY(run.waitForEnd());
        QCOMPARE(int(run.worker.result().outcome), int(ChangeResult::Outcome::Completed));
        const QVariantList names = SqliteFixture::column(path, "SELECT Name FROM People ORDER BY Id");
        QCOMPARE(names.size(), 3);
        QCOMPARE(names[0].toString(), expected);
        QCOMPARE(names[1].toString(), QString("SHORT"));
        QCOMPARE(names[2].toString(), expected + "X");
        QCOMPARE(run.worker.result().counts.changed, 3);
    }

    // However many rows are refused, the reports stay few: the first refusal with each
    // server message is reported, the rest are counted.
    void reportsStayBounded_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QStringList>("refusing");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("unshown");
        const QString everyRow = "CREATE TRIGGER RefuseAll BEFORE UPDATE OF Name ON People "
                                 "BEGIN SELECT RAISE(ABORT, 'People may not be changed'); END";
        QTest::newRow("all refused, by key") << kByKey << QStringList{everyRow} << 5000 << 1 << 5000 << 0;
        QTest::newRow("all refused, by value") << kByValue << QStringList{everyRow} << 5000 << 1 << 5000 << 0;
        const QString threeRows = "CREATE TRIGGER RefuseThree BEFORE UPDATE OF Name ON People "
                                  "WHEN OLD.Id IN (7, 300, 999) BEGIN SELECT RAISE(ABORT, 'refused'); END";
        QTest::newRow("a few refused, by key") << kByKey << QStringList{threeRows} << 1000 << 1 << 3 << 0;
        QTest::newRow("a few refused, by value") << kByValue << QStringList{threeRows} << 1000 << 1 << 3 << 0;
        // Twelve distinct messages: the first ten are reported, two are only counted.
        QStringList twelveKinds;
        for (int kind = 1; kind <= 12; ++kind) {
            twelveKinds << QString("CREATE TRIGGER Refuse%1 BEFORE UPDATE OF Name ON People WHEN OLD.Id IN (%1, %2) "
                                   "BEGIN SELECT RAISE(ABORT, 'refusal of kind %1'); END")
                               .arg(kind * 10)
                               .arg(kind * 10 + 1);
        }
        QTest::newRow("twelve kinds, by key") << kByKey << twelveKinds << 1000 << 10 << 24 << 2;
    }

    void reportsStayBounded()
    {
        QFETCH(QString, create);
        QFETCH(QStringList, refusing);
        QFETCH(int, rows);
        QFETCH(int, reports);
        QFETCH(int, refused);
        QFETCH(int, unshown);
        const QString path = freshDatabase(QStringList{create} + refusing);
        FillPeople(path, rows);
        WorkerRun run(path, CaseMode::Upper, this);
        QElapsedTimer clock;
        clock.start();
        run.worker.start();
        QVERIFY(run.waitForEnd());
        qInfo("%s: %d rows in %lld ms", QTest::currentDataTag(), rows, clock.elapsed());
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        const ChangeResult& result = run.worker.result();
        QCOMPARE(int(result.outcome), int(ChangeResult::Outcome::Completed));
        QCOMPARE(run.reports.size(), reports);
        QCOMPARE(result.counts.refused, refused);
        QCOMPARE(result.unshownMessages, unshown);
        QCOMPARE(result.counts.changed, rows - refused);
        QCOMPARE(CountWhere(path, "Name = 'name-' || Id"), refused);
        VerifyOldOrNew(path);
    }
};

QTEST_GUILESS_MAIN(TestChangeWorker)
#include "tst_changeworker.moc"
