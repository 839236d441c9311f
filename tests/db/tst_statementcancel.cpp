#include "bulkstatement.h"
#include "database.h"
#include "rowreader.h"
#include "sqlitefixture.h"
#include "statementcancel.h"
#include "writelock.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// Cancelling a connection's statements from another thread, on the embedded engine.
// The embedded driver's own busy time-out is 100 s.
constexpr qint64 kBeforeTheDriverGivesUpMs = 90000;

class TestStatementCancel : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    int m_count = 0;

    QString freshDatabase()
    {
        const QString path = m_fixture.databasePath(QString("cancel%1.db").arg(++m_count));
        SqliteFixture::exec(path, {"CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT)",
                                   "INSERT INTO T (Name) VALUES ('a'), ('b')"});
        return path;
    }

private slots:
    void init() { SqliteFixture::InstallDriverList(); }

    // A statement waiting on another connection's lock (the driver would wait 100 s) ends when
    // another thread cancels, and its transaction can be rolled back. This driver notices a
    // cancel during a lock wait only by chance (seen from 0.1 s to over 20 s on a loaded
    // machine), so the cancel must merely win well before the driver's own time-out.
    void cancelEndsAStatementWaitingOnALock()
    {
        const QString path = freshDatabase();
        WriteLock lock(path, "UPDATE T SET Name = Name WHERE Id = 1");
        DbConnection connection;
        connection.open(BuildConnectionString(SqliteFixture::detailsFor(path)));
        connection.beginTransaction();
        std::atomic<bool> failed{false};
        QElapsedTimer clock;
        QThread* canceller = QThread::create([&] {
            QThread::msleep(300);
            // Called again until the statement has ended, as the change run does.
            while (!failed && clock.elapsed() < kBeforeTheDriverGivesUpMs) {
                connection.cancel();
                QThread::msleep(20);
            }
        });
        clock.start();
        canceller->start();
        try {
            connection.execute("UPDATE T SET Name = 'x' WHERE Id = 2");
        } catch (const DbError&) {
            failed = true;
        }
        const qint64 elapsed = clock.elapsed();
        failed = true;
        canceller->wait();
        delete canceller;
        lock.release();
        QVERIFY2(elapsed < kBeforeTheDriverGivesUpMs, qPrintable(QString::number(elapsed)));
        QVERIFY(connection.cancelled());
        connection.rollback();
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM T ORDER BY Id"), (QVariantList{"a", "b"}));
    }

    // Once cancelled, nothing more runs and nothing is committed; a rollback still works and
    // the connection closes cleanly.
    void cancelledConnectionRefusesLaterWork()
    {
        const QString path = freshDatabase();
        DbConnection connection;
        connection.open(BuildConnectionString(SqliteFixture::detailsFor(path)));
        connection.beginTransaction();
        QCOMPARE(connection.execute("UPDATE T SET Name = 'x' WHERE Id = 1"), 1);
        // Statements prepared before the cancel refuse to run after it.
        DbStatement prepared(connection, "UPDATE T SET Name = ? WHERE Id = 2");
        DbBulkStatement bulk(connection, "UPDATE T SET Name = 'z' WHERE Id = 2");
        connection.cancel();
        QVERIFY_THROWS_EXCEPTION(DbCancelled, connection.execute("UPDATE T SET Name = 'y' WHERE Id = 2"));
        QVERIFY_THROWS_EXCEPTION(DbCancelled, prepared.execute({"y"}));
        QVERIFY_THROWS_EXCEPTION(DbCancelled, bulk.execute());
        QVERIFY_THROWS_EXCEPTION(DbCancelled, DbRowReader(connection, "SELECT Name FROM T"));
        QVERIFY_THROWS_EXCEPTION(DbCancelled, connection.commit());
        connection.rollback();
        connection.close();
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM T ORDER BY Id"), (QVariantList{"a", "b"}));
    }

    // A connection that serves another's work (reading ahead for it) is cancelled with it,
    // also when it joins after the cancel; cancelling it leaves the other working.
    void cancelReachesTheConnectionsServingIt_data()
    {
        QTest::addColumn<bool>("joinsAfterTheCancel");
        QTest::newRow("serving before the cancel") << false;
        QTest::newRow("serving after the cancel") << true;
    }
    void cancelReachesTheConnectionsServingIt()
    {
        QFETCH(bool, joinsAfterTheCancel);
        const QString connectionString = BuildConnectionString(SqliteFixture::detailsFor(freshDatabase()));
        DbConnection main, serving, alone;
        for (DbConnection* connection : {&main, &serving, &alone})
            connection->open(connectionString);
        main.cancelPoint()->alsoCancel(alone.cancelPoint());
        alone.cancel();
        QCOMPARE(main.execute("UPDATE T SET Name = 'x' WHERE Id = 1"), 1);
        if (!joinsAfterTheCancel)
            main.cancelPoint()->alsoCancel(serving.cancelPoint());
        main.cancel();
        if (joinsAfterTheCancel)
            main.cancelPoint()->alsoCancel(serving.cancelPoint());
        QVERIFY(serving.cancelled());
        QVERIFY_THROWS_EXCEPTION(DbCancelled, DbRowReader(serving, "SELECT Name FROM T"));
    }

    // Statements made on a connection that closes before they go: closing frees their handles
    // in the driver manager, so they refuse to run and go without touching them. A connection
    // opened again serves new statements; the old ones still refuse.
    void statementsOutliveTheirConnection_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closed") << false;
        QTest::newRow("closed and opened again") << true;
    }
    void statementsOutliveTheirConnection()
    {
        QFETCH(bool, reopen);
        const QString path = freshDatabase();
        const QString connectionString = BuildConnectionString(SqliteFixture::detailsFor(path));
        DbConnection connection;
        connection.open(connectionString);
        DbBulkStatement bulk(connection, "UPDATE T SET Name = 'z' WHERE Id = 2");
        DbBulkStatement select(connection, "SELECT Name FROM T WHERE Id = ?");
        select.bindText(0, u"1");
        auto reader = std::make_unique<DbRowReader>(connection, "SELECT Name FROM T ORDER BY Id");
        QVERIFY(reader->next());
        connection.close();
        if (reopen) {
            connection.open(connectionString);
            QCOMPARE(connection.execute("UPDATE T SET Name = 'y' WHERE Id = 1"), 1);
        }
        QVERIFY_THROWS_EXCEPTION(DbError, bulk.execute());
        QVERIFY_THROWS_EXCEPTION(DbError, reader->next());
        QVERIFY_THROWS_EXCEPTION(DbError, DbRowReader{select});
        reader.reset();
        if (reopen) {
            DbBulkStatement fresh(connection, "UPDATE T SET Name = 'w' WHERE Id = 2");
            fresh.execute();
            QCOMPARE(fresh.rowsAffected(), 1);
        }
        connection.close();
        const QVariantList expected = reopen ? QVariantList{"y", "w"} : QVariantList{"a", "b"};
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM T ORDER BY Id"), expected);
    }
};

QTEST_GUILESS_MAIN(TestStatementCancel)
#include "tst_statementcancel.moc"
