#include "changeengine.h"
#include "recordingobserver.h"
#include "sqlitefixture.h"
#include "undorecord.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kRows = 100;
constexpr int kPieceRows = 10;
constexpr int kWaitMs = 60000;

qlonglong Count(const QString& path, const QString& condition)
{
    return SqliteFixture::column(path, "SELECT count(*) FROM People WHERE " + condition).first().toLongLong();
}

// The run's change log, read as a restarted program reads it; -1 while there is none.
qint64 LoggedRows(const QString& stateFolder)
{
    const UndoRecord record = UndoRecord::lastChange(stateFolder + "/Tavrenix/Velquor");
    return record.hasRun() ? record.size() : -1;
}

// A connection that has read the table inside a transaction, so that no other can commit
// until it ends: a run then waits in its commit, with its batch already in the change log.
class ReadLock {
public:
    explicit ReadLock(const QString& path)
    {
        m_connection.open(BuildConnectionString(SqliteFixture::detailsFor(path)));
        m_connection.beginTransaction();
        m_connection.execute("SELECT count(*) FROM People");
    }
    ~ReadLock() { m_connection.rollback(); }

private:
    DbConnection m_connection;
};

}  // namespace

// The program killed part-way through a run, and started again: its change log offers an undo of
// exactly the batches the database committed, and the undo puts back exactly those rows.
class TestChangeRecovery : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    int m_count = 0;

    // People with Id 1..kRows, Name "name-<Id>".
    QString people()
    {
        const QString path = m_fixture.databasePath(QString("recovery%1.db").arg(++m_count));
        SqliteFixture::exec(path, {"CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT)",
                                   QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                                           "INSERT INTO People (Id, Name) SELECT x, 'name-' || x FROM n")
                                       .arg(kRows)});
        return path;
    }

    static bool waitForLine(QProcess& helper, const QByteArray& line)
    {
        QByteArray seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs) {
            if (helper.canReadLine() || helper.waitForReadyRead(200)) {
                while (helper.canReadLine()) {
                    if (helper.readLine().trimmed() == line)
                        return true;
                }
            }
            if (helper.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

private slots:
    void init() { SqliteFixture::InstallDriverList(); }

    void killedRunUndone_data()
    {
        QTest::addColumn<bool>("inCommit");  // killed while its next batch waits to be committed
        QTest::newRow("killed between batches") << false;
        QTest::newRow("killed with a batch logged but not committed") << true;
    }

    void killedRunUndone()
    {
        QFETCH(bool, inCommit);
        const QString path = people();
        QTemporaryDir state;
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", state.path());
        environment.insert("TMPDIR", state.path());  // what the killed run leaves goes with the test's folder
        helper.setProcessEnvironment(environment);
        QStringList arguments{path, QString::number(kPieceRows), QString::number(4)};
        if (inCommit)
            arguments << "step";
        helper.start(VELQUOR_CHANGE_HELPER, arguments);
        QVERIFY(helper.waitForStarted());
        std::optional<ReadLock> lock;
        if (inCommit) {
            for (int batch = 1; batch <= 3; ++batch) {
                QVERIFY(waitForLine(helper, QByteArray("committed ") + QByteArray::number(batch)));
                if (batch == 3)
                    lock.emplace(path);  // batch 4 cannot be committed now
                helper.write("go\n");
            }
            QVERIFY(QTest::qWaitFor([&] { return LoggedRows(state.path()) == 40; }, kWaitMs));
        } else {
            QVERIFY(waitForLine(helper, "paused"));
        }
        helper.kill();
        QVERIFY(helper.waitForFinished());
        lock.reset();

        // Started again: the last change is offered for its server, database, table and field.
        QCOMPARE(Count(path, "Name = 'NAME-' || Id"), inCommit ? 30 : 40);
        QCOMPARE(Count(path, "Name = 'name-' || Id"), inCommit ? 70 : 60);
        const UndoRecord record = UndoRecord::lastChange(state.path() + "/Tavrenix/Velquor");
        QVERIFY(record.hasRun());
        QCOMPARE(record.details().database, path);
        QCOMPARE(record.target().table, TableName("People"));
        QCOMPARE(record.target().field, QString("Name"));
        QCOMPARE(record.size(), 40);
        // Someone changes a row of a committed batch since.
        SqliteFixture::exec(path, {"UPDATE People SET Name = 'edited' WHERE Id = 7"});

        ChangeEngine undo(SqliteFixture::detailsFor(path), record.target());
        undo.open();
        undo.loadRecord(record);
        RecordingObserver observer;
        QVERIFY(undo.run(observer));
        // The rows of a batch that was logged but never committed hold their old text: left alone.
        QCOMPARE(undo.counts().changed, inCommit ? 29 : 39);
        QCOMPARE(undo.counts().changedMeanwhile, inCommit ? 11 : 1);
        QCOMPARE(Count(path, "Name = 'name-' || Id"), kRows - 1);
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM People WHERE Id = 7"), QVariantList{"edited"});
        QVERIFY(!UndoRecord::lastChange(state.path() + "/Tavrenix/Velquor").hasRun());
    }
};

QTEST_GUILESS_MAIN(TestChangeRecovery)
#include "tst_changerecovery.moc"
