#include "changeengine.h"
#include "recordingobserver.h"
#include "sqlitefixture.h"

#include <QTest>

// The change run's engine at the scale of real tables: rows found by key, batches, rejected
// rows, rows changed meanwhile by someone else, and a run stopped half-way. Every case runs
// twice: with the new texts sent as JSON, and as rows of bound values.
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
        engine.allowJsonTransfer(json);
    }

    static QStringList Names(const QString& path)
    {
        return Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY A"));
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("json") << true;
        QTest::newRow("bound values") << false;
    }

    void init() { SqliteFixture::InstallDriverList(); }

    // Texts that JSON must escape, and texts on either side of the longest one sent in it,
    // arrive exactly as they were.
    void textsArriveExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslashes") << QString("a \"b\" \\c\\ \\\"");
        QTest::newRow("control characters") << QString("x\ty\r\nz") + QChar(1) + QChar(0x1f) + "end";
        QTest::newRow("line and paragraph separators") << QString("one") + QChar(0x2028) + "two" + QChar(0x2029);
        QTest::newRow("outside the basic plane") << QString::fromUtf8("smile \xF0\x9F\x98\x80 ok");
        QTest::newRow("punctuation JSON carries as it is") << QString("[a],{b}:c, o'neil / caf\u00e9 \u00a0 ~");
        QTest::newRow("json-looking text") << QString("[1,\"x\"],{\"k\":null}\\u0041");
        QTest::newRow("4000 characters") << QString("ab").repeated(2000);
        QTest::newRow("4001 characters") << QString("ab").repeated(2000) + "c";
    }

    void textsArriveExactly()
    {
        QFETCH(QString, text);
        QFETCH_GLOBAL(bool, json);
        for (const char* create : {"CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)",
                                   "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)"}) {
            const QString path = database(create, {});
            SqliteFixture::execBound(path, "INSERT INTO People (A, B, Name) VALUES (?, ?, ?)",
                                     {{1, 0, text}, {2, 0, "plain"}});
            ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
            UseTransfer(engine);
            engine.open();
            engine.readColumn();
            RecordingObserver observer;
            QVERIFY(engine.run(observer));
            QCOMPARE(engine.sendsJson(), json);
            QVERIFY2(observer.failed.isEmpty(), qPrintable(observer.descriptions.join('\n')));
            QCOMPARE(Names(path), (QStringList{text.toUpper(), "PLAIN"}));
            QCOMPARE(engine.counts().changed, 2);
        }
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
        QTest::newRow("by key, several batches")
            << "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT CHECK (Name <> 'ROW-15000'))"
            << int(2 * ChangeEngine::kBatchRows + 500);
        QTest::newRow("by value")
            << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT CHECK (Name <> 'ROW-15000'))" << 20000;
    }

    void rejectedRowInTheMiddleOfABatch()
    {
        QFETCH(QString, create);
        QFETCH(int, rows);
        QStringList names;
        for (int i = 1; i <= rows; ++i)
            names << QString("row-%1").arg(i);
        const QString path = database(create, names);
        ChangeEngine engine(SqliteFixture::detailsFor(path), {"People", "Name", CaseMode::Upper});
        UseTransfer(engine);
        engine.open();
        engine.readColumn();
        RecordingObserver observer;
        QVERIFY(engine.run(observer));
        QCOMPARE(observer.failed, QList<qsizetype>{14999});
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
            QVERIFY2(after[i] == names[i] || after[i] == names[i].toUpper(), qPrintable(after[i]));
            changed += after[i] != names[i];
        }
        QVERIFY(changed < after.size());
    }
};

QTEST_GUILESS_MAIN(TestChangeEngine)
#include "tst_changeengine.moc"
