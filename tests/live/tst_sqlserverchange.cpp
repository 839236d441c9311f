#include "bordertexts.h"
#include "changeworker.h"
#include "livescratch.h"
#include "livetestmain.h"
#include "rowreader.h"
#include "undorecord.h"

#include <QElapsedTimer>
#include <QtTest>

// The change engine's guarantees on a real T-SQL server: texts on either side of what JSON
// carries arrive exactly; a row changes only while it holds exactly the text that was read; a
// batch redone row by row keeps the code-page check and an exact undo record; an undo whose
// connection is lost keeps the rows it did not put back.
class TestSqlServerChange : public QObject {
    Q_OBJECT

private:
    LiveScratch m_db;

    // Runs the engine over the whole column; what it reported comes back in the observer, the
    // rest in the engine it returns (none when the run failed).
    std::unique_ptr<ChangeEngine> change(const QString& table, CaseMode mode, RecordingObserver& observer,
                                         const QStringList& betweenReadAndUpdate = {}) const
    {
        std::unique_ptr<ChangeEngine> engine = m_db.engine(table, QStringLiteral("Name"), mode);
        try {
            engine->open();
            engine->readColumn();
            if (!betweenReadAndUpdate.isEmpty())
                m_db.exec(betweenReadAndUpdate);
            if (engine->run(observer))
                return engine;
            qWarning("the run was stopped");
        } catch (const DbError& error) {
            qWarning("%s", qPrintable(error.description()));
        }
        return nullptr;
    }

    // `rows` rows of People, Id 1.. and Name "name-<Id>".
    void fillPeople(int rows) const
    {
        m_db.exec({QStringLiteral("WITH d AS (SELECT n FROM (VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)) "
                                  "AS v(n)), i AS (SELECT a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 1 "
                                  "AS Id FROM d a, d b, d c, d e, d f) INSERT INTO People (Id, Name) SELECT Id, "
                                  "N'name-' + CAST(Id AS nvarchar(10)) FROM i WHERE Id <= %1")
                       .arg(rows)});
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("json") << true;
        QTest::newRow("bound values") << false;
    }

    void initTestCase() { LiveServer::InstallDriverList(); }
    void init() { m_db.create(); }
    void cleanup() { m_db.drop(); }

    // Texts on either side of what JSON carries arrive exactly, in the field and in a text key,
    // by key and by value, in batches and row by row (a refused row sends its batch back in
    // halves); a text that would end a JSON text early moves no other row's value.
    void textsArriveExactly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("refuse");
        for (const char* key : {"int PRIMARY KEY", "nvarchar(450) PRIMARY KEY", "int NULL"}) {
            QTest::addRow("%s", key) << key << false;
            QTest::addRow("%s, refusing a row", key) << key << true;
        }
    }

    void textsArriveExactly()
    {
        QFETCH(QString, key);
        QFETCH(bool, refuse);
        QFETCH_GLOBAL(bool, json);
        // As Unicode literals, in the order of Seq: a text key holds the text itself where an
        // index takes it. "X" is already upper case and is not sent.
        QStringList setup{QStringLiteral("CREATE TABLE People (Id %1, Seq int NOT NULL, Name nvarchar(max) NULL)").arg(key)};
        QStringList expected;
        int row = 0;
        for (const BorderText& border : BorderTexts()) {
            ++row;
            const QString id = !key.startsWith("nvarchar") ? QString::number(row)
                               : border.text.size() <= 450 ? "N" + QuoteLiteral(border.text)
                                                           : QStringLiteral("N'long %1'").arg(row);
            setup << QStringLiteral("INSERT INTO People VALUES (%1, %2, N").arg(id).arg(row) + QuoteLiteral(border.text) + ")";
            expected << border.upper;
        }
        setup << "INSERT INTO People VALUES (100, 100, N'plain')" << "INSERT INTO People VALUES (101, 101, N'X')";
        expected << (refuse ? "plain" : "PLAIN") << "X";
        if (refuse) {
            setup << "CREATE TRIGGER Refuse ON People AFTER UPDATE AS IF EXISTS (SELECT 1 FROM inserted WHERE Name "
                     "COLLATE Latin1_General_BIN2 = N'PLAIN') BEGIN RAISERROR(N'plain stays', 16, 1); ROLLBACK; END";
        }
        m_db.exec(setup);
        RecordingObserver observer;
        const std::unique_ptr<ChangeEngine> engine = change("People", CaseMode::Upper, observer);
        QVERIFY(engine);
        QCOMPARE(engine->sendsJson(), json);
        QVERIFY2(observer.failed.size() == (refuse ? 1 : 0), qPrintable(observer.descriptions.join('\n')));
        QCOMPARE(engine->counts().changed, row + (refuse ? 0 : 1));
        QCOMPARE(m_db.texts("SELECT Name FROM People ORDER BY Seq"), expected);
    }

    // A row is changed only while it holds exactly the text that was read, in a column whose
    // collation ignores case (and whose "=" ignores trailing spaces): one that someone set
    // meanwhile to a text equal to it but for case or a trailing space, or matched by it as a
    // LIKE pattern, keeps that text. By key and by value, in one batch and after a refusal (eight
    // rows, so that every one is then sent on its own).
    void matchingIsExact_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("refuse");
        const QString ci = "nvarchar(20) COLLATE SQL_Latin1_General_CP1_CI_AS";
        QTest::newRow("by key") << "int PRIMARY KEY" << ci << false;
        QTest::newRow("by key, row by row") << "int PRIMARY KEY" << ci << true;
        QTest::newRow("by value") << "int NULL" << ci << false;
        QTest::newRow("by value, halved to single texts") << "int NULL" << ci << true;
        QTest::newRow("varchar by key, row by row") << "int PRIMARY KEY"
                                                    << "varchar(20) COLLATE SQL_Latin1_General_CP1_CI_AS" << true;
    }

    void matchingIsExact()
    {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(bool, refuse);
        QStringList setup{QStringLiteral("CREATE TABLE People (Id %1, Name %2 NULL)").arg(key, type),
                          "INSERT INTO People VALUES (1, 'A%C'), (2, 'A_C'), (3, 'A[B]C'), (4, 'PQR'), (5, 'DEF'), "
                          "(6, 'GHI '), (7, 'A%C'), (8, 'MNO')"};
        if (refuse) {
            setup << "CREATE TRIGGER Refuse ON People AFTER UPDATE AS IF EXISTS (SELECT 1 FROM inserted WHERE Name "
                     "COLLATE Latin1_General_BIN2 = 'mno') BEGIN RAISERROR(N'mno refused', 16, 1); ROLLBACK; END";
        }
        m_db.exec(setup);
        RecordingObserver observer;
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<ChangeEngine> engine =
            change("People", CaseMode::Lower, observer,
                   {"UPDATE People SET Name = 'AXC' WHERE Id = 1", "UPDATE People SET Name = 'AYC' WHERE Id = 2",
                    "UPDATE People SET Name = 'ABC' WHERE Id = 3", "UPDATE People SET Name = 'Pqr' WHERE Id = 4",
                    "UPDATE People SET Name = 'DEF ' WHERE Id = 5", "UPDATE People SET Name = 'GHI' WHERE Id = 6"});
        QVERIFY(engine);
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        const ChangeCounts& counts = engine->counts();
        QCOMPARE(m_db.texts("SELECT Name + '|' FROM People ORDER BY Id"),
                 (QStringList{"AXC|", "AYC|", "ABC|", "Pqr|", "DEF |", "GHI|", "a%c|", refuse ? "MNO|" : "mno|"}));
        QCOMPARE(counts.changed, refuse ? 1 : 2);
        QCOMPARE(counts.changedMeanwhile, 6);
        QCOMPARE(observer.failed.size(), refuse ? 1 : 0);
    }

    // A batch redone row by row after a refusal: the undo record holds exactly the rows that
    // were changed, so the undo leaves the refused row and a row someone set meanwhile to the
    // run's own text as they are since. Without a refusal, the batch's record is as exact.
    void undoAfterRowByRowRetry_data()
    {
        QTest::addColumn<int>("refused");  // 0 for none
        QTest::newRow("halved down to row by row") << 27;
        QTest::newRow("one batch, none refused") << 0;
    }

    void undoAfterRowByRowRetry()
    {
        QFETCH(int, refused);
        const int rows = 40;
        m_db.exec({"CREATE TABLE People (Id int PRIMARY KEY, Name nvarchar(20) NULL)",
                   QStringLiteral("CREATE TRIGGER Refuse ON People AFTER UPDATE AS IF EXISTS (SELECT 1 FROM inserted "
                                  "WHERE Name COLLATE Latin1_General_BIN2 = N'NAME-%1') BEGIN RAISERROR(N'refused', "
                                  "16, 1); ROLLBACK; END")
                       .arg(refused)});
        fillPeople(rows);
        RecordingObserver observer;
        const std::unique_ptr<ChangeEngine> engine =
            change("People", CaseMode::Upper, observer, {"UPDATE People SET Name = N'NAME-29' WHERE Id = 29"});
        QVERIFY(engine);
        const ChangeCounts& counts = engine->counts();
        const UndoRecord record = engine->undoRecord();
        const int left = refused > 0 ? 2 : 1;
        QCOMPARE(counts.changed, rows - left);
        QCOMPARE(counts.changedMeanwhile, 1);
        QCOMPARE(observer.failed.size(), refused > 0 ? 1 : 0);
        QCOMPARE(record.size(), rows - left);
        m_db.exec({"DROP TRIGGER Refuse",
                   QStringLiteral("UPDATE People SET Name = N'NAME-%1' WHERE Id = %1").arg(refused)});

        ChangeEngine undo(m_db.details(), record.target());
        undo.open();
        undo.loadRecord(record);
        RecordingObserver undoObserver;
        QVERIFY(undo.run(undoObserver));
        QCOMPARE(undo.counts().changed, rows - left);
        QCOMPARE(undo.counts().changedMeanwhile, 0);
        QStringList expected;
        for (int i = 1; i <= rows; ++i)
            expected << QString(i == 29 || (i == refused) ? "NAME-%1" : "name-%1").arg(i);
        QCOMPARE(m_db.texts("SELECT Name FROM People ORDER BY Id"), expected);
    }

    // A batch of a varchar column falls back to single rows because a check constraint refuses
    // one of them: each row still goes through the code-page check, so a new text with a letter
    // the code page lacks (the capital of µ in Windows-1252) is neither stored nor mangled. Both
    // refused rows keep their old texts and are reported; every other row is changed.
    void codePageCheckedRowByRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("by key, row by row") << "int PRIMARY KEY";
        QTest::newRow("by value, halved to single texts") << "int NULL";
    }

    void codePageCheckedRowByRow()
    {
        QFETCH(QString, key);
        m_db.exec({QStringLiteral("CREATE TABLE Latin (Id %1, Name varchar(40) COLLATE SQL_Latin1_General_CP1_CI_AS "
                                  "NULL, CONSTRAINT NoGhi CHECK (Name COLLATE Latin1_General_BIN2 <> 'GHI'))")
                       .arg(key),
                   QString::fromUtf8("INSERT INTO Latin VALUES (1, N'µ-meter'), (2, N'plain'), (3, N'ghi'), "
                                     "(4, N'déjà'), (5, N'abc'), (6, N'ƒ and µ')")});
        RecordingObserver observer;
        QVERIFY(change("Latin", CaseMode::Upper, observer));
        QCOMPARE(m_db.texts("SELECT RTRIM(Name) FROM Latin ORDER BY Id"),
                 (QStringList{QString::fromUtf8("µ-meter"), "PLAIN", "ghi", QString::fromUtf8("DÉJÀ"), "ABC",
                              QString::fromUtf8("ƒ and µ")}));
        QCOMPARE(observer.failed.size(), 3);
        int codePage = 0;
        for (const QString& description : std::as_const(observer.descriptions))
            codePage += description.contains("code page");
        QCOMPARE(codePage, 2);
    }

    // An undo whose connection is lost part-way (its session is killed while its second batch
    // waits on a lock) fails, and keeps exactly the rows it did not put back: the next undo
    // with that record puts back the rest, none of them counted as changed since.
    void lostUndoKeepsTheRest()
    {
        const int rows = 25000;
        m_db.exec({"CREATE TABLE People (Id int PRIMARY KEY, Name nvarchar(20) NULL)"});
        fillPeople(rows);
        RecordingObserver observer;
        const std::unique_ptr<ChangeEngine> engine = change("People", CaseMode::Upper, observer);
        QVERIFY(engine);
        const UndoRecord record = engine->undoRecord();
        QCOMPARE(record.size(), rows);

        ChangeWorker undo(m_db.details(), record);
        bool finished = false;
        connect(&undo, &ChangeWorker::finished, this, [&] { finished = true; });
        // Declared after the worker, so that the lock goes before the worker is waited for.
        DbConnection holder;
        holder.open(BuildConnectionString(m_db.details()));
        QString holderSession;
        {
            DbRowReader spid(holder, "SELECT @@SPID");
            QVERIFY(spid.next());
            holderSession = ValueAsText(spid.value(0));
        }
        holder.beginTransaction();
        holder.execute("UPDATE People SET Name = Name WHERE Id = 15000");
        undo.start();
        // The first batch (rows 1 to 10,000) commits; the second waits on the lock of row 15,000.
        QVERIFY(QTest::qWaitFor([&] { return m_db.texts("SELECT COUNT(*) FROM People WHERE Id <= 10000 AND Name "
                                                        "COLLATE Latin1_General_BIN2 LIKE N'name-%'") == QStringList{"10000"}; },
                                60000));
        QTest::qWait(1000);
        QVERIFY(!finished);
        // The undo's session: in this database, neither the holder's nor this query's (a session
        // just closed may still be listed; it is gone by the time it would be killed).
        const QStringList sessions = m_db.texts("SELECT session_id FROM sys.dm_exec_sessions WHERE database_id = DB_ID() "
                                                "AND session_id <> @@SPID AND session_id <> " + holderSession);
        QVERIFY(!sessions.isEmpty());
        for (const QString& session : sessions) {
            try {
                LiveServer::exec(QStringLiteral("master"), {"KILL " + session});
            } catch (const DbError& error) {
                qInfo("KILL %s: %s", qPrintable(session), qPrintable(error.description()));
            }
        }
        QVERIFY(QTest::qWaitFor([&] { return finished; }, 60000));
        QVERIFY(undo.wait(10000));
        holder.rollback();
        const ChangeResult& result = undo.result();
        QCOMPARE(int(result.outcome), int(ChangeResult::Outcome::Failed));
        QCOMPARE(result.undo.size(), rows - 10000);

        ChangeWorker again(m_db.details(), result.undo);
        bool done = false;
        connect(&again, &ChangeWorker::finished, this, [&] { done = true; });
        again.start();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 120000));
        QVERIFY(again.wait(10000));
        QVERIFY2(again.result().outcome == ChangeResult::Outcome::Completed, qPrintable(again.result().failure));
        QCOMPARE(again.result().counts.changed, rows - 10000);
        QCOMPARE(again.result().counts.changedMeanwhile, 0);
        QCOMPARE(m_db.texts("SELECT COUNT(*) FROM People WHERE Name COLLATE Latin1_General_BIN2 = N'name-' + "
                            "CAST(Id AS nvarchar(10))"),
                 QStringList{QString::number(rows)});
    }
};

VELQUOR_LIVE_TEST_MAIN(TestSqlServerChange)
#include "tst_sqlserverchange.moc"
