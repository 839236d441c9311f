#include "changeengine.h"
#include "changeworker.h"
#include "liveserver.h"
#include "livetestmain.h"
#include "recordingobserver.h"
#include "reportlist.h"
#include "schemabrowser.h"
#include "testenvironment.h"
#include "undorecord.h"

#include <QTreeWidget>
#include <QtTest>

namespace {

QStringList EntryTexts(const ReportList& list)
{
    QStringList texts;
    for (qsizetype i = 0; i < list.count(); ++i)
        texts << list.text(i);
    return texts;
}

// Selects the entry with the text; catalogue names compare without regard to case, since
// Babelfish reports them in lower case. False when there is no such entry.
bool Select(ReportList& list, const QString& text)
{
    bool found = false;
    for (qsizetype i = 0; i < list.count(); ++i) {
        QTreeWidgetItem* item = list.widget()->topLevelItem(int(i));
        const bool match = item->text(0).compare(text, Qt::CaseInsensitive) == 0;
        item->setSelected(match);
        found = found || match;
    }
    return found;
}

QStringList Lowered(QStringList texts)
{
    for (QString& text : texts)
        text = text.toLower();
    texts.sort();
    return texts;
}

}  // namespace

// What the program sends, sent to a real T-SQL server through FreeTDS: the data access, the
// table listing with schemas, the preview and the change run with every common key type,
// long values, code pages, rows edited by someone else between the read and the update, and
// the undo of a run.
class TestSqlServer : public QObject {
    Q_OBJECT

private:
    QString m_database;

    ConnectionDetails details() const { return LiveServer::detailsFor(m_database); }
    void exec(const QStringList& statements) const { LiveServer::exec(m_database, statements); }
    QStringList texts(const QString& select) const { return Texts(LiveServer::column(m_database, select)); }

    // An engine for the scratch database that sends its rows the way this round of the tests does.
    std::unique_ptr<ChangeEngine> engineFor(const TableName& table, const QString& field, CaseMode mode) const
    {
        auto engine = std::make_unique<ChangeEngine>(details(), ChangeTarget{table, field, mode});
        QFETCH_GLOBAL(bool, json);
        engine->setTransfer(json ? ChangeEngine::Transfer::JsonWherePossible : ChangeEngine::Transfer::BoundRows);
        return engine;
    }

    // A table Keyed with the given key columns ("Id int, Code nvarchar(8)") and one row per key
    // value list, named "row number 1", ...; the key columns' names come back.
    QStringList makeKeyedTable(const QString& columns, const QStringList& keys) const
    {
        QStringList keyNames;
        for (const QString& definition : columns.split(QStringLiteral(", ")))
            keyNames << definition.section(QLatin1Char(' '), 0, 0);
        QStringList statements{QStringLiteral("CREATE TABLE Keyed (%1, Name nvarchar(40) NULL, PRIMARY KEY (%2))")
                                   .arg(columns, keyNames.join(QStringLiteral(", ")))};
        for (int i = 0; i < keys.size(); ++i)
            statements << QStringLiteral("INSERT INTO Keyed VALUES (%1, N'row number %2')").arg(keys[i]).arg(i + 1);
        exec(statements);
        return keyNames;
    }

    // Runs the engine over the whole column; what it reported comes back in the observer.
    void change(const TableName& table, const QString& field, CaseMode mode, RecordingObserver& observer,
                const std::function<void()>& betweenReadAndUpdate = {}) const
    {
        const std::unique_ptr<ChangeEngine> made = engineFor(table, field, mode);
        ChangeEngine& engine = *made;
        engine.open();
        engine.readColumn();
        if (betweenReadAndUpdate)
            betweenReadAndUpdate();
        QVERIFY(engine.run(observer));
    }

    // The two ways a run finds its rows: by the table's primary key, and by value without one.
    static void ByKeyAndByValue()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("by key") << "PRIMARY KEY";
        QTest::newRow("by value") << "NULL";
    }

private slots:
    // Every case runs twice: with the new texts sent as JSON where the server takes it apart,
    // and as rows of bound values, as on servers before SQL Server 2016.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("json") << true;
        QTest::newRow("bound values") << false;
    }

    void initTestCase()
    {
        UsePrivateSettingsFolder();
        LiveServer::InstallDriverList();
    }

    void init()
    {
        m_database.clear();
        if (LiveServer::configured())
            m_database = LiveServer::createScratchDatabase();
    }

    void cleanup()
    {
        if (!m_database.isEmpty())
            LiveServer::dropScratchDatabase(m_database);
    }

    void dataAccess()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        DbConnection connection;
        connection.open(BuildConnectionString(details()));
        QVERIFY2(connection.dbmsName().contains(QStringLiteral("SQL Server")), qPrintable(connection.dbmsName()));
        QCOMPARE(int(connection.dialect()), int(SqlDialect::SqlServer));
        QCOMPARE(connection.defaultSchema(), QStringLiteral("dbo"));
        // A temporary table made by a plain batch is still there for the statements after it.
        connection.execute(QStringLiteral("CREATE TABLE #velquor_probe ([a] int NOT NULL); ALTER TABLE #velquor_probe "
                                          "ADD [b] nvarchar(10) NULL;"));
        connection.execute(QStringLiteral("INSERT INTO #velquor_probe ([a], [b]) VALUES (?, ?)"), {7, QStringLiteral("x")});
        DbRecordSet records;
        records.open(QStringLiteral("SELECT [b] FROM #velquor_probe WHERE [a] = 7"), connection,
                     DbRecordSet::Cursor::ForwardOnly);
        QVERIFY(!records.eof());
        QCOMPARE(records.value(0).toString(), QStringLiteral("x"));
    }

    // Tables outside the default schema are listed with it, and each entry opens its own table.
    void listingAndPreviewWithSchemas()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        exec({QStringLiteral("CREATE SCHEMA sales"),
              QStringLiteral("CREATE TABLE dbo.Customer (Id int PRIMARY KEY, Name nvarchar(50) NULL)"),
              QStringLiteral("CREATE TABLE sales.Customer (Id int PRIMARY KEY, Name nvarchar(50) NULL, City nvarchar(20) NULL)"),
              QStringLiteral("CREATE TABLE sales.Orders (No int NOT NULL, Note nvarchar(20) NULL)"),
              QStringLiteral("CREATE VIEW sales.CustomerView AS SELECT Id, Name FROM sales.Customer"),
              QStringLiteral("INSERT INTO dbo.Customer VALUES (1, N'main office')"),
              QStringLiteral("INSERT INTO sales.Customer VALUES (1, N'north shop', N'Oslo'), (2, NULL, N'Bergen'), "
                             "(3, N'east shop', NULL)")});
        QTreeWidget tables;
        ReportList list(&tables);
        ListUserTables(list, details());
        QCOMPARE(Lowered(EntryTexts(list)), (QStringList{"customer", "sales.customer", "sales.orders"}));

        QVERIFY(Select(list, QStringLiteral("sales.Customer")));
        const TableName sales = SelectedTable(list);
        QCOMPARE(sales.name.toLower(), QStringLiteral("customer"));
        QCOMPARE(sales.schema.toLower(), QStringLiteral("sales"));
        QTreeWidget fieldWidget, previewWidget;
        ReportList fields(&fieldWidget), preview(&previewWidget);
        ListFields(fields, preview, details(), sales);
        QCOMPARE(EntryTexts(fields).join(',').toLower(), QStringLiteral("id,name,city"));
        ListPreview(preview, details(), sales, QStringLiteral("Name"));
        QCOMPARE(EntryTexts(preview), (QStringList{"north shop", "", "east shop"}));

        QVERIFY(Select(list, QStringLiteral("Customer")));
        ListPreview(preview, details(), SelectedTable(list), QStringLiteral("Name"));
        QCOMPARE(EntryTexts(preview), QStringList{"main office"});
    }

    // Two tables of one name: a run on one changes only that one.
    void sameNameInTwoSchemas_data() { ByKeyAndByValue(); }

    void sameNameInTwoSchemas()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        QFETCH(QString, key);
        exec({QStringLiteral("CREATE SCHEMA archive"),
              QStringLiteral("CREATE TABLE dbo.Orders (Id int %1, Note nvarchar(50) NULL)").arg(key),
              QStringLiteral("CREATE TABLE archive.Orders (Id int %1, Note nvarchar(50) NULL)").arg(key),
              QStringLiteral("INSERT INTO dbo.Orders VALUES (1, N'current one'), (2, N'current two')"),
              QStringLiteral("INSERT INTO archive.Orders VALUES (1, N'old one'), (2, N'old two')")});
        QTreeWidget tables;
        ReportList list(&tables);
        ListUserTables(list, details());
        QVERIFY(Select(list, QStringLiteral("archive.Orders")));
        RecordingObserver observer;
        change(SelectedTable(list), QStringLiteral("Note"), CaseMode::Upper, observer);
        QVERIFY2(observer.failed.isEmpty(), qPrintable(observer.descriptions.join('\n')));
        QCOMPARE(texts(QStringLiteral("SELECT Note FROM archive.Orders ORDER BY Id")), (QStringList{"OLD ONE", "OLD TWO"}));
        QCOMPARE(texts(QStringLiteral("SELECT Note FROM dbo.Orders ORDER BY Id")),
                 (QStringList{"current one", "current two"}));

        QVERIFY(Select(list, QStringLiteral("Orders")));
        change(SelectedTable(list), QStringLiteral("Note"), CaseMode::Proper, observer);
        QCOMPARE(texts(QStringLiteral("SELECT Note FROM dbo.Orders ORDER BY Id")),
                 (QStringList{"Current One", "Current Two"}));
        QCOMPARE(texts(QStringLiteral("SELECT Note FROM archive.Orders ORDER BY Id")), (QStringList{"OLD ONE", "OLD TWO"}));
    }

    // Every common key type finds its rows, bound in a form that compares as the key does.
    void keyTypes_data()
    {
        QTest::addColumn<QString>("columns");  // the key columns' definitions
        QTest::addColumn<QStringList>("keys"); // one VALUES tuple of key literals per row

        QTest::newRow("int") << "k int NOT NULL" << QStringList{"1", "2", "-3"};
        QTest::newRow("bigint") << "k bigint NOT NULL" << QStringList{"9000000000001", "-9000000000002", "0"};
        QTest::newRow("nvarchar") << "k nvarchar(20) NOT NULL" << QStringList{"N'k-a'", "N'K-b'", QString::fromUtf8("N'ключ 𐐷'")};
        QTest::newRow("varchar") << "k varchar(20) NOT NULL" << QStringList{"'a1'", "'b2'", "'c 3'"};
        QTest::newRow("uniqueidentifier")
            << "k uniqueidentifier NOT NULL"
            << QStringList{"'6F9619FF-8B86-D011-B42D-00C04FC964FF'", "'00000000-0000-0000-0000-000000000001'",
                           "'a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d'"};
        QTest::newRow("datetime2") << "k datetime2 NOT NULL"
                                   << QStringList{"'2024-01-02T03:04:05.1234567'", "'2024-02-01T00:00:00'",
                                                  "'1999-12-31T23:59:59.9999999'"};
        QTest::newRow("datetime") << "k datetime NOT NULL"
                                  << QStringList{"'2024-01-02T03:04:05.123'", "'2024-02-01T00:00:00'", "'2024-12-11T10:09:08'"};
        QTest::newRow("decimal") << "k decimal(14,4) NOT NULL" << QStringList{"1.5", "2.25", "12345678.1234"};
        QTest::newRow("binary") << "k binary(4) NOT NULL" << QStringList{"0x00000001", "0x0000FF00", "0xFFFFFFFF"};
        QTest::newRow("varbinary") << "k varbinary(8) NOT NULL" << QStringList{"0x01", "0x0102", "0x00"};
        QTest::newRow("int, nvarchar, datetime2")
            << "k1 int NOT NULL, k2 nvarchar(10) NOT NULL, k3 datetime2 NOT NULL"
            << QStringList{"1, N'a', '2024-01-01T00:00:00'", "1, N'b', '2024-01-01T00:00:00'",
                           "1, N'a', '2024-01-01T00:00:00.000001'"};
        // MIN and MAX do not take bit: the batch's UPDATE may not keep to a range of it.
        QTest::newRow("bit, int") << "k1 bit NOT NULL, k2 int NOT NULL" << QStringList{"1, 1", "0, 1", "1, 2"};
        QTest::newRow("uniqueidentifier, varbinary, decimal")
            << "k1 uniqueidentifier NOT NULL, k2 varbinary(4) NOT NULL, k3 decimal(6,2) NOT NULL"
            << QStringList{"'6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x01, 1.10",
                           "'6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x02, 1.10",
                           "'6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x01, 1.20"};
    }

    void keyTypes()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        try {
            changesEveryRowOfTheKeyedTable();
        } catch (const DbError& error) {
            QFAIL(qPrintable(error.description()));
        }
    }

private:
    void changesEveryRowOfTheKeyedTable()
    {
        QFETCH(QString, columns);
        QFETCH(QStringList, keys);
        const QStringList keyNames = makeKeyedTable(columns, keys);
        const std::unique_ptr<ChangeEngine> made = engineFor(QStringLiteral("Keyed"), QStringLiteral("Name"), CaseMode::Upper);
        ChangeEngine& engine = *made;
        engine.open();
        engine.readColumn();
        QCOMPARE(engine.keyColumns().join(',').toLower(), keyNames.join(','));
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QVERIFY2(observer.failed.isEmpty(), qPrintable(observer.descriptions.join('\n')));
        QStringList sorted = texts(QStringLiteral("SELECT Name FROM Keyed"));
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"ROW NUMBER 1", "ROW NUMBER 2", "ROW NUMBER 3"}));
    }

    void undoesExactlyTheRunsRows()
    {
        QFETCH(QString, columns);
        QFETCH(QStringList, keys);
        const QStringList keyNames = makeKeyedTable(columns, keys);
        const std::unique_ptr<ChangeEngine> made = engineFor(QStringLiteral("Keyed"), QStringLiteral("Name"), CaseMode::Upper);
        ChangeEngine& engine = *made;
        engine.open();
        engine.readColumn();
        exec({QStringLiteral("UPDATE Keyed SET Name = N'edited meanwhile' WHERE Name = N'row number 2'")});
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QCOMPARE(engine.counts().changedMeanwhile, 1);
        UndoRecord record = engine.undoRecord();
        QCOMPARE(record.size(), 3);
        exec({QStringLiteral("UPDATE Keyed SET Name = N'ROW NUMBER 3 ' WHERE Name = N'ROW NUMBER 3'")});

        ChangeWorker undo(details(), std::move(record));
        bool finished = false;
        connect(&undo, &ChangeWorker::finished, this, [&] { finished = true; });
        undo.start();
        QVERIFY(QTest::qWaitFor([&] { return finished; }, 60000));
        QVERIFY(undo.wait(10000));
        const ChangeResult& result = undo.result();
        QVERIFY2(result.outcome == ChangeResult::Outcome::Completed, qPrintable(result.failure));
        QCOMPARE(result.counts.changed, 2);
        QCOMPARE(result.counts.changedMeanwhile, 1);
        QCOMPARE(result.counts.refused, 0);
        QStringList names = texts(QStringLiteral("SELECT Name + N'|' FROM Keyed"));
        names.sort();
        QCOMPARE(names, (QStringList{"ROW NUMBER 3 |", "edited meanwhile|", "row number 1|", "row number 4|"}));
    }

private slots:
    // A value far longer than any read buffer or plain parameter is changed whole.
    void longValue_data() { ByKeyAndByValue(); }

    void longValue()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        QFETCH(QString, key);
        exec({QStringLiteral("CREATE TABLE Notes (Id int %1, Body nvarchar(max) NULL)").arg(key),
              QStringLiteral("INSERT INTO Notes VALUES (1, REPLICATE(CAST(N'abcdé ' AS nvarchar(max)), 16666) + N'end.'), "
                             "(2, N'short')")});
        RecordingObserver observer;
        change(QStringLiteral("Notes"), QStringLiteral("Body"), CaseMode::Upper, observer);
        QVERIFY2(observer.failed.isEmpty(), qPrintable(observer.descriptions.join('\n')));
        QCOMPARE(texts(QStringLiteral("SELECT LEN(Body) FROM Notes ORDER BY Id")), (QStringList{"100000", "5"}));
        const QStringList bodies = texts(QStringLiteral("SELECT Body FROM Notes ORDER BY Id"));
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[0].size(), 6 * 16666 + 4);
        QCOMPARE(bodies[0], QString::fromUtf8("ABCDÉ ").repeated(16666) + QStringLiteral("END."));
        QCOMPARE(bodies[1], QStringLiteral("SHORT"));
        // The preview shows the value whole as well.
        QTreeWidget previewWidget;
        ReportList preview(&previewWidget);
        ListPreview(preview, details(), QStringLiteral("Notes"), QStringLiteral("Body"));
        QCOMPARE(preview.count(), 2);
        QCOMPARE(preview.text(0).size() + preview.text(1).size(), 6 * 16666 + 4 + 5);
    }

    // A value someone padded with a trailing space after the read no longer equals the text
    // that was read, and is left alone on every path.
    void trailingSpaceEditedMeanwhile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("refuseAnotherRow");  // forces the row-by-row retry
        QTest::newRow("by key") << "PRIMARY KEY" << false;
        QTest::newRow("by key, retried row by row") << "PRIMARY KEY" << true;
        QTest::newRow("by value") << "NULL" << false;
    }

    void trailingSpaceEditedMeanwhile()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        QFETCH(QString, key);
        QFETCH(bool, refuseAnotherRow);
        QStringList setup{QStringLiteral("CREATE TABLE Padded (Id int %1, Name nvarchar(20) NULL)").arg(key),
                          QStringLiteral("INSERT INTO Padded VALUES (1, N'abc'), (2, N'abc'), (3, N'def'), (4, N'ghi')")};
        if (refuseAnotherRow) {
            setup << QStringLiteral("CREATE TRIGGER NoGhi ON Padded AFTER UPDATE AS IF EXISTS (SELECT 1 FROM inserted "
                                    "WHERE Name = N'GHI') BEGIN RAISERROR(N'ghi stays as it is', 16, 1); ROLLBACK; END");
        }
        exec(setup);
        RecordingObserver observer;
        change(QStringLiteral("Padded"), QStringLiteral("Name"), CaseMode::Upper, observer,
               [this] { exec({QStringLiteral("UPDATE Padded SET Name = N'abc ' WHERE Id = 1")}); });
        QCOMPARE(texts(QStringLiteral("SELECT Name + N'|' FROM Padded ORDER BY Id")),
                 (QStringList{"abc |", "ABC|", "DEF|", refuseAnotherRow ? "ghi|" : "GHI|"}));
        QCOMPARE(observer.failed.size(), refuseAnotherRow ? 1 : 0);
        if (refuseAnotherRow)
            QVERIFY2(observer.descriptions.first().contains(QStringLiteral("ghi stays")), qPrintable(observer.descriptions.first()));
    }

    void stopWhileStatementWaitsOnALock();

    // The undo of a run puts back exactly the rows the run changed: a row edited between the
    // run's read and its UPDATE is not in its record (found by reading the batch's rows back by
    // key, in the key's own type), and a row given a trailing space since the run is left alone.
    void undo_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("int") << "k int NOT NULL" << QStringList{"1", "2", "3", "4"};
        QTest::newRow("nvarchar") << "k nvarchar(20) NOT NULL"
                                  << QStringList{"N'k-a'", "N'K-b'", QString::fromUtf8("N'ключ 𐐷'"), "N'k d'"};
        QTest::newRow("datetime2") << "k datetime2 NOT NULL"
                                   << QStringList{"'2024-01-02T03:04:05.123456'", "'2024-02-01T00:00:00'",
                                                  "'1999-12-31T23:59:59.999999'", "'2024-01-02T03:04:05.123457'"};
        // MIN and MAX do not take bit: the batch's UPDATE may not keep to a range of it.
        QTest::newRow("bit, int") << "k1 bit NOT NULL, k2 int NOT NULL" << QStringList{"1, 1", "0, 1", "1, 2", "0, 2"};
        QTest::newRow("uniqueidentifier, varbinary, decimal")
            << "k1 uniqueidentifier NOT NULL, k2 varbinary(4) NOT NULL, k3 decimal(6,2) NOT NULL"
            << QStringList{"'6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x01, 1.10",
                           "'6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x02, 1.10",
                           "'6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x01, 1.20",
                           "'00000000-0000-0000-0000-000000000001', 0x01, 1.10"};
    }

    void undo()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        try {
            undoesExactlyTheRunsRows();
        } catch (const DbError& error) {
            QFAIL(qPrintable(error.description()));
        }
    }

    // A new letter that the column's code page lacks is never stored as "?": the row keeps its
    // old text and is reported.

    void codePage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::newRow("varchar by key") << "PRIMARY KEY" << "varchar(40) COLLATE SQL_Latin1_General_CP1_CI_AS";
        QTest::newRow("varchar by value") << "NULL" << "varchar(40) COLLATE SQL_Latin1_General_CP1_CI_AS";
        QTest::newRow("char by key") << "PRIMARY KEY" << "char(12) COLLATE SQL_Latin1_General_CP1_CI_AS";
    }

    void codePage()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        QFETCH(QString, key);
        QFETCH(QString, type);
        // Windows-1252 has µ and ƒ, but not their capitals.
        exec({QStringLiteral("CREATE TABLE Latin (Id int %1, Name %2 NULL)").arg(key, type),
              QString::fromUtf8("INSERT INTO Latin VALUES (1, N'µ-meter'), (2, N'plain'), (3, N'ƒ'), (4, N'déjà')")});
        RecordingObserver observer;
        change(QStringLiteral("Latin"), QStringLiteral("Name"), CaseMode::Upper, observer);
        QStringList stored = texts(QStringLiteral("SELECT RTRIM(Name) FROM Latin ORDER BY Id"));
        QCOMPARE(stored, (QStringList{QString::fromUtf8("µ-meter"), "PLAIN", QString::fromUtf8("ƒ"), QString::fromUtf8("DÉJÀ")}));
        std::sort(observer.failed.begin(), observer.failed.end());
        QCOMPARE(observer.failed.size(), 2);
        for (const QString& description : observer.descriptions)
            QVERIFY2(description.contains(QStringLiteral("code page")), qPrintable(description));
    }
};

// Stop while the run's UPDATE waits on another session's lock: the driver's cancel reaches
// the server, the run ends at once, and not one row changes, not even after the lock is gone.
void TestSqlServer::stopWhileStatementWaitsOnALock()
{
    VELQUOR_REQUIRE_LIVE_SERVER();
    QStringList setup{QStringLiteral("CREATE TABLE Locked (Id int PRIMARY KEY, Name nvarchar(20) NULL)")};
    for (int i = 1; i <= 50; ++i)
        setup << QStringLiteral("INSERT INTO Locked VALUES (%1, N'name %1')").arg(i);
    exec(setup);
    DbConnection holder;
    holder.open(BuildConnectionString(details()));
    holder.beginTransaction();
    holder.execute(QStringLiteral("UPDATE Locked SET Name = Name WHERE Id = 1"));

    ChangeWorker worker(details(), {QStringLiteral("Locked"), QStringLiteral("Name"), CaseMode::Upper});
    bool progressed = false;
    connect(&worker, &ChangeWorker::progress, this, [&] { progressed = true; });
    worker.start();
    QVERIFY(QTest::qWaitFor([&] { return progressed; }, 20000));
    QTest::qWait(1500);  // the batch's UPDATE is now waiting on the lock
    QVERIFY(worker.isRunning());
    QElapsedTimer sinceStop;
    sinceStop.start();
    worker.stop();
    const bool ended = worker.wait(2000);
    const qint64 latency = sinceStop.elapsed();
    holder.rollback();
    const bool endedAfterLock = ended || worker.wait(20000);
    qInfo("Stop during a statement waiting on a lock: %s %lld ms after Stop", ended ? "ended" : "still running",
          latency);
    // The driver sends the attention at once (FreeTDS logs it); SQL Server ends the lock wait on
    // it, Babelfish only once the lock is gone. Either way nothing may change.
    if (texts(QStringLiteral("SELECT @@VERSION")).join(QString()).contains(QStringLiteral("Babelfish")))
        QEXPECT_FAIL("", "Babelfish answers a cancel only after the lock wait", Continue);
    QVERIFY2(ended, "the statement was not cancelled within 2 s");
    QVERIFY2(endedAfterLock, "the run did not end once the lock was gone");
    QCOMPARE(int(worker.result().outcome), int(ChangeResult::Outcome::Stopped));
    QTest::qWait(300);
    QCOMPARE(texts(QStringLiteral("SELECT COUNT(*) FROM Locked WHERE Name COLLATE Latin1_General_BIN2 LIKE N'name %'")),
             QStringList{"50"});
}

VELQUOR_LIVE_TEST_MAIN(TestSqlServer)
#include "tst_sqlserver.moc"
