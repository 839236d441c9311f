#include "changeengine.h"
#include "changerun.h"
#include "changeworker.h"
#include "form2.h"
#include "livetestmain.h"
#include "recordingobserver.h"
#include "recordingprompts.h"
#include "schemabrowser.h"
#include "testenvironment.h"
#include "undorecord.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Selects the entry with the text; Babelfish reports catalogue names in lower case.
bool Select(ReportList& list, const QString& text)
{
    for (qsizetype i = 0; i < list.count(); ++i) {
        QTreeWidgetItem* item = list.widget()->topLevelItem(int(i));
        if (item->text(0).compare(text, Qt::CaseInsensitive) == 0) {
            list.widget()->setCurrentItem(item);
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

}  // namespace

// A run on a real T-SQL server read a piece at a time: the key's order after the last key read
// for every common kind of key, the distinct texts of a table without a key, the change log and
// its undo; and Stop while the batch waits on another session's lock.
class TestLivePieces : public QObject {
    Q_OBJECT

private:
    QString m_database;
    QTemporaryDir m_state;

    ConnectionDetails details() const { return LiveServer::detailsFor(m_database); }
    void exec(const QStringList& statements) const { LiveServer::exec(m_database, statements); }
    QStringList texts(const QString& select) const { return Texts(LiveServer::column(m_database, select)); }

private slots:
    void initTestCase()
    {
        UsePrivateSettingsFolder();
        LiveServer::InstallDriverList();
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }

    void init() { m_database = LiveServer::createScratchDatabase(); }
    void cleanup() { LiveServer::dropScratchDatabase(m_database); }

    // Pieces of three rows: each key kind is paged in its own order, and every row changes once;
    // the undo of the log puts every row back.
    void everyRowOnceAcrossPieces_data()
    {
        QTest::addColumn<QString>("columns");  // the key columns, or none
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("int") << "k int NOT NULL" << QStringList{"8", "1", "7", "2", "6", "3", "5", "4"};
        QTest::newRow("varchar, case-insensitive")
            << "k varchar(10) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL"
            << QStringList{"'b-2'", "'A-1'", "'a_0'", "'D'", "'c'", "'E '", "'e-1'", "'F'"};
        QTest::newRow("nvarchar") << "k nvarchar(10) NOT NULL"
                                  << QStringList{"N'ключ'", "N'Key'", "N'key-2'", "N'𐐷'", "N'a'", "N'B'", "N'b-'", "N'z'"};
        QTest::newRow("datetime2") << "k datetime2 NOT NULL"
                                   << QStringList{"'2024-01-02T03:04:05.123456'", "'2024-01-02T03:04:05.123457'",
                                                  "'1999-12-31T23:59:59'", "'2024-02-01T00:00:00'", "'2030-05-06T07:08:09'",
                                                  "'2000-01-01T00:00:00'", "'2024-01-02T03:04:05'", "'1900-01-01T00:00:00'"};
        QTest::newRow("composite, first column repeats")
            << "g int NOT NULL, k nvarchar(5) NOT NULL"
            << QStringList{"1, N'b'", "1, N'a'", "2, N'a'", "1, N'c'", "2, N'b'", "0, N'z'", "2, N'c'", "0, N'y'"};
        QTest::newRow("no key") << "" << QStringList{};
    }

    void everyRowOnceAcrossPieces()
    {
        QFETCH(QString, columns);
        QFETCH(QStringList, keys);
        const QStringList names{"N'anna'", "N'bob '", "NULL", "N'anna'", "N'ANNA'", "N'anna '", "N''", QString::fromUtf8("N'émile'")};
        QStringList keyNames;
        for (const QString& definition : columns.split(", ", Qt::SkipEmptyParts))
            keyNames << definition.section(' ', 0, 0);
        QStringList setup{columns.isEmpty() ? "CREATE TABLE T (n int NOT NULL, Name nvarchar(20) NULL)"
                                            : QString("CREATE TABLE T (n int NOT NULL, %1, Name nvarchar(20) NULL, PRIMARY KEY (%2))")
                                                  .arg(columns, keyNames.join(", "))};
        for (int i = 0; i < names.size(); ++i) {
            setup << QString("INSERT INTO T VALUES (%1, %2%3)")
                         .arg(i + 1)
                         .arg(keys.isEmpty() ? QString() : keys[i] + ", ")
                         .arg(names[i]);
        }
        exec(setup);
        ChangeEngine engine(details(), {"T", "Name", CaseMode::Upper});
        engine.setPieceRows(3);
        engine.open();
        engine.readColumn();
        QCOMPARE(engine.rowCount(), 8);
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QCOMPARE(texts("SELECT COALESCE(Name + N'|', N'<null>') FROM T ORDER BY n"),
                 (QStringList{"ANNA|", "BOB |", "<null>", "ANNA|", "ANNA|", "ANNA |", "|", QString::fromUtf8("ÉMILE|")}));
        QCOMPARE(engine.counts().changed, 5);
        QCOMPARE(engine.counts().changedMeanwhile, 0);
        QCOMPARE(engine.counts().alreadyInCase, 2);
        QCOMPARE(engine.counts().notText, 1);
        const UndoRecord record = engine.undoRecord();
        QCOMPARE(record.size(), keys.isEmpty() ? 0 : 5);
        if (keys.isEmpty())
            return;
        ChangeEngine undo(details(), record.target());
        undo.setPieceRows(2);
        undo.open();
        undo.loadRecord(record);
        QVERIFY(undo.run(observer));
        QCOMPARE(undo.counts().changed, 5);
        QCOMPARE(texts("SELECT COALESCE(Name + N'|', N'<null>') FROM T ORDER BY n"),
                 (QStringList{"anna|", "bob |", "<null>", "anna|", "ANNA|", "anna |", "|", QString::fromUtf8("émile|")}));
    }

    // Stop while the batch's UPDATE waits on another session's lock: the window says "Stopped."
    // within two seconds whatever the server does with the cancel (Babelfish ends the wait only
    // when the lock goes), and once the lock goes every row still holds its old text.
    void stopWhileWaitingOnALock()
    {
        QStringList setup{"CREATE TABLE Locked (Id int PRIMARY KEY, Name nvarchar(20) NULL)"};
        for (int i = 1; i <= 50; ++i)
            setup << QString("INSERT INTO Locked VALUES (%1, N'name %1')").arg(i);
        exec(setup);
        DbConnection holder;
        holder.open(details());
        holder.beginTransaction();
        holder.execute("UPDATE Locked SET Name = Name WHERE Id = 50");

        RecordingPrompts prompts;
        const ConnectionDetails connection = details();
        UndoRecord lastChange;
        Form2 window([connection] { return connection; });
        window.setChangeRun([&] { ChangeRun(window, lastChange); });
        window.Form_Load();
        ListUserTables(window.tableList(), connection);
        QVERIFY(Select(window.tableList(), "Locked"));
        window.ListView1_Click();
        QVERIFY(Select(window.fieldList(), "Name"));
        QElapsedTimer sinceStop;
        qint64 untilStopped = -1;
        prompts.onCall = [&](const RecordingPrompts::Call& call) {
            if (call.text.startsWith("Stopped.") && untilStopped < 0)
                untilStopped = sinceStop.elapsed();
        };
        connect(&window, &Form2::progressSet, this, [&](double percent) {
            if (percent >= 99.5 && !sinceStop.isValid()) {
                // Every row is started: the batch goes out and waits on the lock.
                QTimer::singleShot(1500, &window, [&] {
                    sinceStop.start();
                    QTest::mouseClick(window.findChild<QPushButton*>("PushButton1"), Qt::LeftButton);
                });
            }
        });
        window.PushButton1_Click();
        qInfo("\"Stopped.\" %lld ms after Stop", untilStopped);
        QVERIFY(sinceStop.isValid());
        QVERIFY2(untilStopped >= 0 && untilStopped < 2000, qPrintable(QString::number(untilStopped)));
        QCOMPARE(prompts.calls().first().text, QString("Stopped. 0 rows were changed; the others keep their old text."));
        holder.rollback();
        QVERIFY(QTest::qWaitFor([] { return ChangeWorker::abandonedRunning() == 0; }, 60000));
        QCOMPARE(texts("SELECT COUNT(*) FROM Locked WHERE Name COLLATE Latin1_General_BIN2 LIKE N'name %'"),
                 QStringList{"50"});
    }
};

VELQUOR_LIVE_TEST_MAIN(TestLivePieces)
#include "tst_livepieces.moc"
