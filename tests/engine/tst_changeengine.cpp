#include "bordertexts.h"
#include "changeengine.h"
#include "changereport.h"
#include "recordingobserver.h"
#include "sqlitefixture.h"
#include "statementcancel.h"
#include "undorecord.h"

#include <QElapsedTimer>
#include <QTest>

// The change run's engine at the scale of real tables: rows found by key, batches, rejected
// rows, rows changed meanwhile by someone else, a run stopped half-way, and the undo of a run.
// Every case runs twice: with the new texts sent as JSON, and as rows of bound values.
class TestChangeEngine : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    int m_count = 0;

    QString database(const QString& create, const QStringList& names, const QStringList& more = {})
    {
        const QString path = m_fixture.databasePath(QString("engine%1.db").arg(++m_count));
        SqliteFixture::exec(path, QStringList{create} + more);
        QList<QVariantList> rows;
        for (int i = 0; i < names.size(); ++i)
            rows << QVariantList{i + 1, i % 3, names[i].isNull() ? QVariant() : QVariant(names[i])};
        SqliteFixture::execBound(path, "INSERT INTO People (A, B, Name) VALUES (?, ?, ?)", rows);
        return path;
    }

    // The two ways a run finds its rows: a table with a primary key, and one without any key.
    static void ByKeyAndByValue()
    {
        QTest::addColumn<QString>("create");
        QTest::newRow("by key") << "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)";
        QTest::newRow("by value") << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)";
    }

    // The way of sending the new texts this round of the test runs with.
    static void UseTransfer(ChangeEngine& engine)
    {
        QFETCH_GLOBAL(bool, json);
        engine.setTransfer(json ? ChangeEngine::Transfer::JsonWherePossible : ChangeEngine::Transfer::BoundRows);
    }

    static QStringList Names(const QString& path)
    {
        return Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY A"));
    }

    // The keys an undo record holds, as texts.
    static QStringList RecordKeys(const UndoRecord& record)
    {
        QStringList keys;
        for (qsizetype row = 0; row < record.size(); ++row)
            keys << record.keyValue(row, 0).toString();
        return keys;
    }

    // An undo of the record, run to its end.
    static ChangeCounts Undo(const QString& path, const UndoRecord& record)
    {
        ChangeEngine undo(SqliteFixture::detailsFor(path), record.target());
        UseTransfer(undo);
        undo.open();
        undo.loadRecord(record);
        RecordingObserver observer;
        if (!undo.run(observer))
            qWarning("the undo was stopped");
        return undo.counts();
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("json") << true;
        QTest::newRow("bound values") << false;
    }

    void init() { SqliteFixture::InstallDriverList(); }

    // Texts on either side of what JSON carries arrive exactly as they were: in the field and in
    // a text key, by key and by value. A text that would end a JSON text early must not move
    // another row's value either.
    void textsArriveExactly_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<const char*, QString>> tables{
            {"integer key", "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)"},
            {"the text as key", "CREATE TABLE People (A TEXT PRIMARY KEY, B INTEGER, Name TEXT)"},
            {"no key", "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)"},
        };
        for (const auto& [table, create] : tables) {
            for (const BorderText& border : BorderTexts())
                QTest::addRow("%s, %s", table, border.name) << create << border.text << border.upper;
        }
    }

    void textsArriveExactly()
    {
        QFETCH(QString, create);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH_GLOBAL(bool, json);
        const bool textKey = create.contains("A TEXT");
        const QString path = database(create, {});
        // "X" is already upper case and is not sent: no other row's text may reach it.
        SqliteFixture::execBound(path, "INSERT INTO People (A, B, Name) VALUES (?, ?, ?)",
                                 {{textKey ? QVariant(text) : QVariant(1), 0, text}, {2, 0, "plain"}, {3, 0, "X"}});
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QCOMPARE(engine.sendsJson(), json);
        QVERIFY2(observer.failed.isEmpty(), qPrintable(observer.descriptions.join('\n')));
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")),
                 (QStringList{expected, "PLAIN", "X"}));
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT A FROM People ORDER BY rowid")).first(),
                 textKey ? text : QString("1"));
        QCOMPARE(engine.counts().changed, 2);
        QCOMPARE(engine.counts().alreadyInCase, 1);
    }

    // How each kind of table finds its rows, and that every kind gets every row right,
    // two rows with equal values included.
    void tableKinds_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QStringList>("key");
        QTest::newRow("primary key") << "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)"
                                     << QStringList{} << QStringList{"A"};
        QTest::newRow("text primary key") << "CREATE TABLE People (A TEXT PRIMARY KEY, B INTEGER, Name TEXT)"
                                          << QStringList{} << QStringList{"A"};
        QTest::newRow("composite key") << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT, PRIMARY KEY (B, A))"
                                       << QStringList{} << QStringList{"B", "A"};
        QTest::newRow("unique index of non-null columns")
            << "CREATE TABLE People (A INTEGER NOT NULL, B INTEGER, Name TEXT)"
            << QStringList{"CREATE UNIQUE INDEX PeopleA ON People (A)"} << QStringList{"A"};
        QTest::newRow("unique index that allows nulls is no key")
            << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)"
            << QStringList{"CREATE UNIQUE INDEX PeopleA ON People (A)"} << QStringList{};
        QTest::newRow("no key") << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)" << QStringList{}
                                << QStringList{};
    }

    void tableKinds()
    {
        QFETCH(QString, create);
        QFETCH(QStringList, more);
        QFETCH(QStringList, key);
        const QString path = database(create, {"anna", "bAnAna", "anna", QString(), "", "an", "ANNA  "}, more);
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Proper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        QStringList found = engine.keyColumns();
        found.sort();  // the driver does not keep a composite key's own column order
        key.sort();
        QCOMPARE(found, key);
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QCOMPARE(Names(path), (QStringList{"Anna", "Banana", "Anna", "<null>", "", "An", "Anna  "}));
        QVERIFY(observer.failed.isEmpty());
        const ChangeCounts& counts = engine.counts();
        QCOMPARE(counts.read, 7);
        QCOMPARE(counts.changed, 5);
        QCOMPARE(counts.alreadyInCase, 1);
        QCOMPARE(counts.notText, 1);
        QCOMPARE(counts.refused + counts.changedMeanwhile, 0);
    }

    // A value changed by another connection after the read is left as that connection set it.
    void rowChangedMeanwhileIsLeftAlone_data()
    {
        ByKeyAndByValue();
    }

    void rowChangedMeanwhileIsLeftAlone()
    {
        QFETCH(QString, create);
        const QString path = database(create, {"one", "two", "three"});
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        SqliteFixture::exec(path, {"UPDATE People SET Name = 'tWo, edited' WHERE A = 2"});
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QCOMPARE(Names(path), (QStringList{"ONE", "tWo, edited", "THREE"}));
        QCOMPARE(engine.counts().changed, 2);
        QCOMPARE(engine.counts().changedMeanwhile, 1);
    }

    // A rejected row in the middle of a batch is reported once; the rest of its batch and
    // every later batch still change.
    void rejectedRowInTheMiddleOfABatch_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("named");  // how the report names the row
        QTest::newRow("by key, several batches")
            << "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT CHECK (Name <> 'ROW-15000'))"
            << int(2 * ChangeEngine::kBatchRows + 500) << "A = 15000";
        QTest::newRow("by value")
            << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT CHECK (Name <> 'ROW-15000'))" << 20000
            << "Name = 'row-15000'";
    }

    void rejectedRowInTheMiddleOfABatch()
    {
        QFETCH(QString, create);
        QFETCH(int, rows);
        QFETCH(QString, named);
        QStringList names;
        for (int i = 1; i <= rows; ++i)
            names << QString("row-%1").arg(i);
        const QString path = database(create, names);
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        RecordingObserver observer;
        observer.engine = &engine;
        QVERIFY(engine.run(observer));
        QCOMPARE(observer.failed.size(), 1);
        QCOMPARE(RowCondition(observer.names.first()), named);
        QVERIFY2(observer.descriptions.first().contains("CHECK"), qPrintable(observer.descriptions.first()));
        const QStringList after = Names(path);
        QCOMPARE(after.size(), rows);
        for (int i = 1; i <= rows; ++i) {
            const QString expected = i == 15000 ? QString("row-15000") : QString("ROW-%1").arg(i);
            QCOMPARE(after[i - 1], expected);
        }
    }

    // Stopped half-way (the window closed): every row is wholly old or wholly new.
    void stoppedRunLeavesRowsOldOrNew_data()
    {
        ByKeyAndByValue();
    }

    void stoppedRunLeavesRowsOldOrNew()
    {
        QFETCH(QString, create);
        QStringList names;
        for (int i = 1; i <= 30000; ++i)
            names << QString("name-%1-x").arg(i);
        const QString path = database(create, names);
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        RecordingObserver observer;
        observer.stopAt = 12345;
        QVERIFY(!engine.run(observer));
        const QStringList after = Names(path);
        int changed = 0;
        for (int i = 0; i < after.size(); ++i) {
            QVERIFY2(after[i] == names[i] || after[i] == QString("NAME-%1-X").arg(i + 1), qPrintable(after[i]));
            changed += after[i] != names[i];
        }
        QVERIFY(changed < after.size());
    }

    // An undo puts back exactly the rows the run changed by key: never a row already in case,
    // refused, changed meanwhile, gone, or found by value because its key held a null; and it
    // leaves alone a row changed since the run, however slightly.
    void undoPutsBackExactlyTheRunsRows_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("before");     // after the rows are made
        QTest::addColumn<QString>("meanwhile");  // between the run's read and its UPDATEs
        QTest::addColumn<QString>("since");      // between the run and the undo
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<int>("changedByValue");
        QTest::addColumn<int>("changedSince");
        QTest::addColumn<QStringList>("after");  // in rowid order, once undone
        const QString keyed = "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)";
        const QStringList original{"anna", "BERT", "carl", "dora", "eve"};
        QTest::newRow("every changed row") << keyed << "" << "" << "" << QStringList{"1", "3", "4", "5"} << 0 << 0
                                           << original;
        QTest::newRow("changed meanwhile")
            << keyed << "" << "UPDATE People SET Name = 'carl, edited' WHERE A = 3" << "" << QStringList{"1", "4", "5"}
            << 0 << 0 << QStringList{"anna", "BERT", "carl, edited", "dora", "eve"};
        QTest::newRow("gone meanwhile") << keyed << "" << "DELETE FROM People WHERE A = 1" << ""
                                        << QStringList{"3", "4", "5"} << 0 << 0
                                        << QStringList{"BERT", "carl", "dora", "eve"};
        QTest::newRow("refused") << keyed
                                 << "CREATE TRIGGER NoDora BEFORE UPDATE OF Name ON People WHEN NEW.Name = 'DORA' "
                                    "BEGIN SELECT RAISE(ABORT, 'dora stays'); END"
                                 << "" << "" << QStringList{"1", "3", "5"} << 0 << 0 << original;
        QTest::newRow("null key found by value")
            << "CREATE TABLE People (A TEXT PRIMARY KEY, B INTEGER, Name TEXT)" << "UPDATE People SET A = NULL WHERE A = '4'"
            << "" << "" << QStringList{"1", "3", "5"} << 1 << 0 << QStringList{"anna", "BERT", "carl", "DORA", "eve"};
        QTest::newRow("trailing space added since")
            << keyed << "" << "" << "UPDATE People SET Name = 'ANNA ' WHERE A = 1" << QStringList{"1", "3", "4", "5"} << 0
            << 1 << QStringList{"ANNA ", "BERT", "carl", "dora", "eve"};
        QTest::newRow("letter case changed since")
            << keyed << "" << "" << "UPDATE People SET Name = 'Carl' WHERE A = 3" << QStringList{"1", "3", "4", "5"} << 0
            << 1 << QStringList{"anna", "BERT", "Carl", "dora", "eve"};
        QTest::newRow("no key") << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)" << "" << "" << ""
                                << QStringList{} << 4 << 0 << QStringList{"ANNA", "BERT", "CARL", "DORA", "EVE"};
    }

    void undoPutsBackExactlyTheRunsRows()
    {
        QFETCH(QString, create);
        QFETCH(QString, before);
        QFETCH(QString, meanwhile);
        QFETCH(QString, since);
        QFETCH(QStringList, record);
        QFETCH(int, changedByValue);
        QFETCH(int, changedSince);
        QFETCH(QStringList, after);
        const QString path = database(create, {"anna", "BERT", "carl", "dora", "eve"});
        if (!before.isEmpty())
            SqliteFixture::exec(path, {before});
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        if (!meanwhile.isEmpty())
            SqliteFixture::exec(path, {meanwhile});
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        const UndoRecord undo = engine.undoRecord();
        QCOMPARE(RecordKeys(undo), record);
        QCOMPARE(undo.changedByValue, changedByValue);
        QCOMPARE(undo.foundByKey(), !engine.keyColumns().isEmpty());
        const QHash<QString, QString> upper{{"anna", "ANNA"}, {"carl", "CARL"}, {"dora", "DORA"}, {"eve", "EVE"}};
        for (qsizetype row = 0; row < undo.size(); ++row)
            QCOMPARE(undo.newText(row), upper.value(undo.oldText(row).toString(), "(not a text of the table)"));
        if (!since.isEmpty())
            SqliteFixture::exec(path, {since});

        const ChangeCounts counts = Undo(path, undo);
        QCOMPARE(counts.changed, record.size() - changedSince);
        QCOMPARE(counts.changedMeanwhile, changedSince);
        QCOMPARE(counts.refused, 0);
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")), after);
    }

    // Rows edited meanwhile (after their piece was read, before their batch is sent) in three
    // different batches are each left out of the record, and nothing else is.
    void undoRecordExactAcrossBatches()
    {
        const int rows = 2 * int(ChangeEngine::kBatchRows) + 5000;
        QStringList names;
        for (int i = 1; i <= rows; ++i)
            names << QString("row-%1").arg(i);
        const QString path = database("CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)", names);
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        RecordingObserver observer;
        observer.onRowStarting = [&](qsizetype index) {
            if (index == 4 || index == 11999 || index == 24998)
                SqliteFixture::exec(path, {QString("UPDATE People SET Name = 'edited ' || A WHERE A = %1").arg(index + 1)});
        };
        QVERIFY(engine.run(observer));
        QCOMPARE(engine.counts().changedMeanwhile, 3);
        const UndoRecord undo = engine.undoRecord();
        QCOMPARE(undo.size(), rows - 3);
        const QStringList keys = RecordKeys(undo);
        for (const char* edited : {"5", "12000", "24999"})
            QVERIFY(!keys.contains(edited));
        const ChangeCounts counts = Undo(path, undo);
        QCOMPARE(counts.changed, rows - 3);
        QCOMPARE(counts.changedMeanwhile, 0);
        names[4] = "edited 5";
        names[11999] = "edited 12000";
        names[24998] = "edited 24999";
        QCOMPARE(Names(path), names);
    }

    // A refused batch is redone in halves and at last row by row: the record then holds exactly
    // the rows that were changed. The refused row and a row someone else set meanwhile (to the
    // very text the run would have given it) are not in it, so the undo leaves both as they
    // are since, although each now holds the run's new text.
    void undoAfterRowByRowRetry_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("refused");    // its new text is refused; 0 for none
        QTest::addColumn<int>("meanwhile");  // set to its new text between the read and the UPDATEs
        QTest::newRow("row by row at once") << 5 << 3 << 4;
        QTest::newRow("halved down to row by row") << 40 << 27 << 29;
        QTest::newRow("one batch, none refused") << 40 << 0 << 29;
    }

    void undoAfterRowByRowRetry()
    {
        QFETCH(int, rows);
        QFETCH(int, refused);
        QFETCH(int, meanwhile);
        QStringList names;
        for (int i = 1; i <= rows; ++i)
            names << QString("name-%1").arg(i);
        const QString path = database("CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)", names,
                                      {QString("CREATE TRIGGER Refuse BEFORE UPDATE OF Name ON People WHEN NEW.Name = "
                                               "'NAME-%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                           .arg(refused)});
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        SqliteFixture::exec(path, {QString("UPDATE People SET Name = 'NAME-%1' WHERE A = %1").arg(meanwhile)});
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        const int left = refused > 0 ? 2 : 1;
        QCOMPARE(engine.counts().changed, rows - left);
        QCOMPARE(engine.counts().refused, refused > 0 ? 1 : 0);
        QCOMPARE(engine.counts().changedMeanwhile, 1);
        const UndoRecord record = engine.undoRecord();
        QCOMPARE(record.size(), rows - left);
        // The refused row is given the run's text by hand after all.
        SqliteFixture::exec(path, {"DROP TRIGGER Refuse",
                                   QString("UPDATE People SET Name = 'NAME-%1' WHERE A = %1").arg(refused)});

        const ChangeCounts counts = Undo(path, record);
        QCOMPARE(counts.changed, rows - left);
        QCOMPARE(counts.changedMeanwhile, 0);
        QStringList expected = names;
        expected[meanwhile - 1] = QString("NAME-%1").arg(meanwhile);
        if (refused > 0)
            expected[refused - 1] = QString("NAME-%1").arg(refused);
        QCOMPARE(Names(path), expected);
    }

    // A row is changed only while it holds exactly the text that was read: one that someone set
    // meanwhile to a text equal to it but for letter case or a trailing space, or matched by it
    // as a LIKE pattern, keeps that text; another row holding the read text still changes. By
    // key and by value, in one batch, and (eight rows: no more are sent one by one) row by row
    // after a refusal; also where the column itself compares without letter case.
    void matchingIsExact_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<bool>("refuse");
        const QString keyed = "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)";
        const QString keyless = "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)";
        QTest::newRow("by key") << keyed << false;
        QTest::newRow("by key, row by row") << keyed << true;
        QTest::newRow("by value") << keyless << false;
        QTest::newRow("by value, halved to single texts") << keyless << true;
        QTest::newRow("by key, column ignoring letter case")
            << "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT COLLATE NOCASE)" << false;
        QTest::newRow("by value, column ignoring letter case")
            << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT COLLATE NOCASE)" << false;
    }

    void matchingIsExact()
    {
        QFETCH(QString, create);
        QFETCH(bool, refuse);
        const QString path = database(create, {"A%C", "A_C", "A[B]C", "PQR", "DEF", "GHI ", "A%C", "MNO"});
        if (refuse) {
            SqliteFixture::exec(path, {"CREATE TRIGGER Refuse BEFORE UPDATE OF Name ON People WHEN NEW.Name = 'mno' "
                                       "BEGIN SELECT RAISE(ABORT, 'mno refused'); END"});
        }
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Lower});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        SqliteFixture::exec(path, {"UPDATE People SET Name = 'AXC' WHERE A = 1", "UPDATE People SET Name = 'AYC' WHERE A = 2",
                                   "UPDATE People SET Name = 'ABC' WHERE A = 3", "UPDATE People SET Name = 'Pqr' WHERE A = 4",
                                   "UPDATE People SET Name = 'DEF ' WHERE A = 5", "UPDATE People SET Name = 'GHI' WHERE A = 6"});
        QElapsedTimer clock;
        clock.start();
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name || '|' FROM People ORDER BY rowid")),
                 (QStringList{"AXC|", "AYC|", "ABC|", "Pqr|", "DEF |", "GHI|", "a%c|", refuse ? "MNO|" : "mno|"}));
        QCOMPARE(engine.counts().changed, refuse ? 1 : 2);
        QCOMPARE(engine.counts().changedMeanwhile, 6);
        QCOMPARE(engine.counts().refused, refuse ? 1 : 0);
    }

    // A cancel that lands after a batch's last statement, as it is about to be committed, leaves
    // the whole batch old, keeps it out of the undo record, and ends the run as stopped; the
    // batches committed before it stay new. The last statement is the UPDATE, or, where a row
    // had changed meanwhile, the reading back of the rows it left alone. Each batch is in the
    // change log before it is committed.
    void cancelBeforeCommitLeavesTheBatchOld_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("after the UPDATE") << "";
        QTest::newRow("after reading back the rows left alone") << "UPDATE People SET Name = 'edited' WHERE A = 15000";
    }

    void cancelBeforeCommitLeavesTheBatchOld()
    {
        QFETCH(QString, meanwhile);
        const int rows = 2 * int(ChangeEngine::kBatchRows);
        QStringList names;
        for (int i = 1; i <= rows; ++i)
            names << QString("row-%1").arg(i);
        const QString path = database("CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)", names);
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        if (!meanwhile.isEmpty())
            SqliteFixture::exec(path, {meanwhile});
        int commits = 0;
        qsizetype loggedAtFirstCommit = -1;  // the change log reaches the disk before the commit
        const std::shared_ptr<DbCancelPoint> cancelPoint = engine.cancelPoint();
        cancelPoint->setBeforeCommit([&] {
            if (++commits == 1)
                loggedAtFirstCommit = engine.undoRecord().size();
            if (commits == 2)
                cancelPoint->cancel();
        });
        RecordingObserver observer;
        QVERIFY(!engine.run(observer));
        QCOMPARE(commits, 2);
        QCOMPARE(loggedAtFirstCommit, 10000);
        QCOMPARE(engine.counts().changed, int(ChangeEngine::kBatchRows));
        QCOMPARE(observer.failed.size(), 0);
        const QStringList after = Names(path);
        for (int i = 0; i < rows; ++i) {
            const QString expected = i < int(ChangeEngine::kBatchRows) ? QString("ROW-%1").arg(i + 1) : names[i];
            if (after[i] != expected && !(i == 14999 && !meanwhile.isEmpty() && after[i] == "edited"))
                QFAIL(qPrintable(QString("row %1 holds %2").arg(i + 1).arg(after[i])));
        }
        const UndoRecord record = engine.undoRecord();
        QCOMPARE(record.size(), qsizetype(ChangeEngine::kBatchRows));
        QCOMPARE(record.keyValue(record.size() - 1, 0).toString(), QString::number(ChangeEngine::kBatchRows));
    }

    // A stopped run's record holds exactly the batches it committed; a stopped undo leaves
    // exactly the rows it did not put back.
    void stoppedRunAndStoppedUndo()
    {
        QStringList names;
        for (int i = 1; i <= 30000; ++i)
            names << QString("name-%1-x").arg(i);
        const QString path = database("CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)", names);
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        RecordingObserver observer;
        observer.stopAt = 25000;
        QVERIFY(!engine.run(observer));
        const UndoRecord undo = engine.undoRecord();
        const qsizetype changed =
            SqliteFixture::column(path, "SELECT count(*) FROM People WHERE Name = upper(Name)").first().toLongLong();
        QVERIFY(changed > 0 && changed < 25000);
        QCOMPARE(undo.size(), changed);

        ChangeEngine stopped(SqliteFixture::detailsFor(path), undo.target());
        UseTransfer(stopped);
        stopped.open();
        stopped.loadRecord(undo);
        RecordingObserver stopEarly;
        stopEarly.stopAt = 12000;
        QVERIFY(!stopped.run(stopEarly));
        const qsizetype restored = stopped.counts().changed;
        QVERIFY(restored > 0 && restored < changed);
        QCOMPARE(SqliteFixture::column(path, "SELECT count(*) FROM People WHERE Name = upper(Name)").first().toLongLong(),
                 changed - restored);
        const UndoRecord rest = stopped.undoRecord();
        QCOMPARE(rest.size(), changed - restored);

        const ChangeCounts counts = Undo(path, rest);
        QCOMPARE(counts.changed, changed - restored);
        QCOMPARE(counts.changedMeanwhile, 0);
        QCOMPARE(Names(path), names);
    }
};

QTEST_GUILESS_MAIN(TestChangeEngine)
#include "tst_changeengine.moc"
