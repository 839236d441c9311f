#include "changeengine.h"
#include "changelogcsv.h"
#include "recordingobserver.h"
#include "sqlitefixture.h"
#include "undorecord.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Texts whose equal values, nulls and trailing spaces fall into different pieces of four rows.
const QStringList kNames{"anna", "bob ", QString(), "anna", "ANNA", "anna ", "", "bob ", "o'neil, jr", "anna", QString(),
                         QString::fromUtf8("émile"), "bob", "anna", QString::fromUtf8("ÉMILE")};
const QStringList kUpper{"ANNA", "BOB ", "<null>", "ANNA", "ANNA", "ANNA ", "", "BOB ", "O'NEIL, JR", "ANNA", "<null>",
                         QString::fromUtf8("ÉMILE"), "BOB", "ANNA", QString::fromUtf8("ÉMILE")};

QString Csv(const QString& journalPath)
{
    const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(journalPath);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteChangeLogCsv(*journal, buffer);
    return QString::fromUtf8(buffer.data());
}

QStringList SortedLines(const QString& csv)
{
    QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

}  // namespace

// A run that reads its column a piece at a time: every row of a table larger than a piece is
// changed exactly once, whatever key it has (or none), and its change log and CSV hold exactly
// the rows it changed.
class TestPiecedRun : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    QTemporaryDir m_state;
    int m_count = 0;

    // The rows of kNames in People (A, B, Name); `keyOf` gives A for row i (1-based).
    QString people(const QString& create, const std::function<QVariant(int)>& keyOf)
    {
        const QString path = m_fixture.databasePath(QString("pieces%1.db").arg(++m_count));
        SqliteFixture::exec(path, {create});
        QList<QVariantList> rows;
        for (int i = 1; i <= kNames.size(); ++i) {
            const QString& name = kNames[i - 1];
            rows << QVariantList{keyOf(i), i % 3, name.isNull() ? QVariant() : QVariant(name)};
        }
        SqliteFixture::execBound(path, "INSERT INTO People (A, B, Name) VALUES (?, ?, ?)", rows);
        return path;
    }

    std::unique_ptr<ChangeEngine> engine(const QString& path, qsizetype pieceRows)
    {
        auto made = std::make_unique<ChangeEngine>(SqliteFixture::detailsFor(path),
                                                   ChangeTarget{"People", "Name", CaseMode::Upper});
        made->setPieceRows(pieceRows);
        made->setJournalFolder(m_state.path());
        return made;
    }

private slots:
    void init() { SqliteFixture::InstallDriverList(); }

    void everyRowOnce_data()
    {
        QTest::addColumn<QString>("create");
        // keyKind 0: A = i, 1: alternating letter case, 2: null for rows 2, 9, 14, 3: A = (i - 1) / 3
        QTest::addColumn<int>("keyKind");
        QTest::addColumn<int>("byValue");  // rows changed through their value
        QTest::addColumn<QString>("csv");  // sorted lines of the change log; empty: not compared
        const QString keyedCsv = "1,anna,ANNA|10,anna,ANNA|12,émile,ÉMILE|13,bob,BOB|14,anna,ANNA|2,\"bob \",\"BOB \"|"
                                 "4,anna,ANNA|6,\"anna \",\"ANNA \"|8,\"bob \",\"BOB \"|9,\"o'neil, jr\",\"O'NEIL, JR\"|"
                                 "A,Old text,New text";
        QTest::newRow("integer key") << "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)" << 0 << 0
                                     << keyedCsv;
        // The driver names this key's columns in the table's order (A, B), and the pieces follow it.
        QTest::newRow("composite key declared in another order")
            << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT, PRIMARY KEY (B, A))" << 0 << 0 << QString();
        QTest::newRow("composite key, both columns repeat")
            << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT, PRIMARY KEY (A, B))" << 3 << 0 << QString();
        QTest::newRow("text key ordered without letter case")
            << "CREATE TABLE People (A TEXT COLLATE NOCASE PRIMARY KEY, B INTEGER, Name TEXT)" << 1 << 0 << QString();
        QTest::newRow("text key with nulls") << "CREATE TABLE People (A TEXT PRIMARY KEY, B INTEGER, Name TEXT)" << 2
                                             << 3 << QString();
        QTest::newRow("no key") << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)" << 0 << 10
                                << QString::fromUtf8("\"anna \",\"ANNA \",1|\"bob \",\"BOB \",2|\"o'neil, jr\",\"O'NEIL, JR\",1|"
                                                     "Old text,New text,Rows|anna,ANNA,4|bob,BOB,1|émile,ÉMILE,1");
    }

    void everyRowOnce()
    {
        QFETCH(QString, create);
        QFETCH(int, keyKind);
        QFETCH(int, byValue);
        QFETCH(QString, csv);
        const QString path = people(create, [keyKind](int i) -> QVariant {
            if (keyKind == 1)
                return QString(i % 2 ? "k%1" : "K%1").arg(i, 2, 10, QChar('0'));
            if (keyKind == 2)
                return (i == 2 || i == 9 || i == 14) ? QVariant() : QVariant(QString("k%1").arg(i, 2, 10, QChar('0')));
            if (keyKind == 3)
                return (i - 1) / 3;
            return i;
        });
        const std::unique_ptr<ChangeEngine> run = engine(path, 4);
        run->open();
        run->readColumn();
        QCOMPARE(run->rowCount(), 15);
        RecordingObserver observer;
        QVERIFY(run->run(observer));
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")), kUpper);
        const ChangeCounts& counts = run->counts();
        QCOMPARE(counts.read, 15);
        QCOMPARE(counts.changed, 10);
        QCOMPARE(counts.alreadyInCase, 3);
        QCOMPARE(counts.notText, 2);
        QCOMPARE(counts.changedMeanwhile, 0);
        QCOMPARE(counts.refused, 0);
        // A batch per piece of four keyed rows (the rows with a null key go one by one, on their
        // own); without a key one batch for so few texts.
        QCOMPARE(observer.commits, !create.contains("PRIMARY") ? 1 : keyKind == 2 ? 3 : 4);

        const UndoRecord record = run->undoRecord();
        QVERIFY(record.hasRun());
        QCOMPARE(record.size(), 10 - byValue);
        QCOMPARE(record.changedByValue, byValue);
        if (!csv.isEmpty())
            QCOMPARE(SortedLines(Csv(record.journalPath())), csv.split('|'));
        if (!record.foundByKey())
            return;
        ChangeEngine undo(SqliteFixture::detailsFor(path), record.target());
        undo.setPieceRows(3);
        undo.open();
        undo.loadRecord(record);
        RecordingObserver undone;
        QVERIFY(undo.run(undone));
        QCOMPARE(undo.counts().changed, 10 - byValue);
        QCOMPARE(undo.counts().changedMeanwhile, 0);
        QStringList expected = Texts(QVariantList(kNames.begin(), kNames.end()));
        for (int i = 0; i < expected.size(); ++i) {
            if (kNames[i].isNull())
                expected[i] = "<null>";
            else if (keyKind == 2 && (i == 1 || i == 8 || i == 13))
                expected[i] = kUpper[i];  // found by value: no undo finds it
        }
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")), expected);
        QVERIFY(!QFile::exists(record.journalPath()));  // done with: the log goes
    }

    // A row changed by someone else after its piece was read, but before its batch is sent, is
    // left alone, and is in neither the count of changed rows nor the change log.
    void rowChangedAfterItsPieceWasRead_data()
    {
        QTest::addColumn<QString>("create");
        QTest::newRow("by key") << "CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)";
        QTest::newRow("by value") << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)";
    }

    void rowChangedAfterItsPieceWasRead()
    {
        QFETCH(QString, create);
        const QString path = people(create, [](int i) { return i; });
        const std::unique_ptr<ChangeEngine> run = engine(path, 4);
        run->open();
        run->readColumn();
        RecordingObserver observer;
        // Row 13 ("bob") is in the last piece by key; by value every text was read at once.
        bool edited = false;
        observer.onRowStarting = [&](qsizetype index) {
            if (!edited && (index == 12 || !create.contains("PRIMARY"))) {
                edited = true;
                SqliteFixture::exec(path, {"UPDATE People SET Name = 'bob, edited' WHERE A = 13"});
            }
        };
        QVERIFY(run->run(observer));
        QStringList expected = kUpper;
        expected[12] = "bob, edited";
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")), expected);
        QCOMPARE(run->counts().changed, 9);
        QCOMPARE(run->counts().changedMeanwhile, 1);
        // Found by value, a text is logged with the rows that held it when read.
        if (create.contains("PRIMARY"))
            QVERIFY(!Csv(run->undoRecord().journalPath()).contains("bob,BOB"));
    }

    // The next piece is read on a second connection while a batch is sent. Where that read
    // cannot be made (here the database is named relative to a working folder that changes
    // once the run has opened it, so the second connection finds no table), the run reads the
    // pieces itself; stopped while a read is in flight, it ends at once with the pieces before
    // committed and the rest as they were.
    void readAheadFailsOrIsCutShort_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<int>("changed");
        QTest::newRow("second connection finds no table") << true << -1 << 10;
        QTest::newRow("stopped in the second piece") << false << 5 << 3;
        QTest::newRow("stopped in the first piece") << false << 1 << 0;
    }
    void readAheadFailsOrIsCutShort()
    {
        QFETCH(bool, elsewhere);
        QFETCH(int, stopAt);
        QFETCH(int, changed);
        const QString path = people("CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)", [](int i) { return i; });
        const QString workingFolder = QDir::currentPath();
        const auto backHome = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
        QVERIFY(QDir::setCurrent(QFileInfo(path).path()));
        ConnectionDetails details = SqliteFixture::detailsFor(QFileInfo(path).fileName());
        ChangeEngine run(details, ChangeTarget{"People", "Name", CaseMode::Upper});
        run.setPieceRows(4);
        run.setJournalFolder(m_state.path());
        run.open();
        run.readColumn();
        QTemporaryDir other;
        if (elsewhere)
            QVERIFY(QDir::setCurrent(other.path()));
        RecordingObserver observer;
        observer.stopAt = stopAt;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run.run(observer), stopAt < 0);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.counts().changed, changed);
        QStringList expected = kUpper;
        for (int i = stopAt < 0 ? kNames.size() : (stopAt / 4) * 4; i < kNames.size(); ++i)
            expected[i] = kNames[i].isNull() ? "<null>" : kNames[i];
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")), expected);
        QCOMPARE(run.undoRecord().size(), changed);
    }

    // A rejected row in a later piece is reported by its key while its piece is in memory; the
    // rest of its batch changes.
    void rejectedRowInALaterPiece()
    {
        const QString path = people("CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)", [](int i) { return i; });
        SqliteFixture::exec(path, {"CREATE TRIGGER NoEmile BEFORE UPDATE OF Name ON People WHEN OLD.A = 12 "
                                   "BEGIN SELECT RAISE(ABORT, 'row 12 stays'); END"});
        const std::unique_ptr<ChangeEngine> run = engine(path, 4);
        run->open();
        run->readColumn();
        RecordingObserver observer;
        observer.engine = run.get();
        QVERIFY(run->run(observer));
        QCOMPARE(observer.failed.size(), 1);
        QCOMPARE(observer.names.first().columns, QStringList{"A"});
        QCOMPARE(observer.names.first().values, QVariantList{12});
        QVERIFY(observer.descriptions.first().contains("row 12 stays"));
        QStringList expected = kUpper;
        expected[11] = QString::fromUtf8("émile");
        QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")), expected);
        QCOMPARE(run->counts().changed, 9);
        QCOMPARE(run->undoRecord().size(), 9);
    }

    // A change log that cannot be made stops the run before it changes anything: no row is
    // changed that an undo could not find.
    void noChangeWithoutALog()
    {
        const QString path = people("CREATE TABLE People (A INTEGER PRIMARY KEY, B INTEGER, Name TEXT)", [](int i) { return i; });
        QFile blocker(m_state.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const std::unique_ptr<ChangeEngine> run = engine(path, 4);
        run->setJournalFolder(blocker.fileName() + "/Tavrenix/Velquor");
        run->open();
        run->readColumn();
        RecordingObserver observer;
        QVERIFY_THROWS_EXCEPTION(JournalError, run->run(observer));
        QCOMPARE(SqliteFixture::column(path, "SELECT count(*) FROM People WHERE Name = upper(Name) AND Name <> lower(Name)"),
                 QVariantList{2});  // "ANNA" and "ÉMILE", as they were
    }

    // Without a key a rejected text is reported by its value, for every row that holds it.
    void rejectedTextFoundByValue()
    {
        const QString path = people("CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)", [](int i) { return i; });
        SqliteFixture::exec(path, {"CREATE TRIGGER NoAnna BEFORE UPDATE OF Name ON People WHEN NEW.Name = 'ANNA' "
                                   "BEGIN SELECT RAISE(ABORT, 'anna stays'); END"});
        const std::unique_ptr<ChangeEngine> run = engine(path, 2);
        run->open();
        run->readColumn();
        RecordingObserver observer;
        observer.engine = run.get();
        QVERIFY(run->run(observer));
        QCOMPARE(observer.failed.size(), 4);
        for (const RowName& name : observer.names) {
            QVERIFY(name.byValue);
            QCOMPARE(name.values, QVariantList{"anna"});
        }
        QCOMPARE(run->counts().refused, 4);
        QCOMPARE(run->counts().changed, 6);
        QCOMPARE(SqliteFixture::column(path, "SELECT count(*) FROM People WHERE Name = 'anna'"), QVariantList{4});
    }

    // The embedded engine keeps a run's distinct texts in a file beside the change logs while
    // it has them: owner-only, gone with the engine. A file a program that has ended left
    // behind is removed; one of a program still running is not.
    void valuesFileGoesWithTheRun_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<int>("keyKind");  // as in everyRowOnce
        QTest::newRow("no key") << "CREATE TABLE People (A INTEGER, B INTEGER, Name TEXT)" << 0;
        QTest::newRow("key with nulls") << "CREATE TABLE People (A TEXT PRIMARY KEY, B INTEGER, Name TEXT)" << 2;
    }
    void valuesFileGoesWithTheRun()
    {
        QFETCH(QString, create);
        QFETCH(int, keyKind);
        const QString path = people(create, [keyKind](int i) -> QVariant {
            if (keyKind == 2)
                return (i == 2 || i == 9 || i == 14) ? QVariant() : QVariant(QString("k%1").arg(i, 2, 10, QChar('0')));
            return i;
        });
        QTemporaryDir state;
        QProcess ended;
        ended.start("true", {});
        QVERIFY(ended.waitForStarted());
        const qint64 endedId = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QString orphan = state.filePath(QString("values-%1-0000abcd.sqlite").arg(endedId));
        const QString living = state.filePath(QString("values-%1-0000dcba.sqlite").arg(QCoreApplication::applicationPid()));
        for (const QString& file : {orphan, living}) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        const auto valueFiles = [&] {
            QStringList names = QDir(state.path()).entryList({"values-*"}, QDir::Files, QDir::Name);
            names.removeAll(QFileInfo(living).fileName());
            names.removeAll(QFileInfo(orphan).fileName());
            return names;
        };
        {
            ChangeEngine run(SqliteFixture::detailsFor(path), ChangeTarget{"People", "Name", CaseMode::Upper});
            run.setPieceRows(4);
            run.setJournalFolder(state.path());
            run.open();
            run.readColumn();
            RecordingObserver observer;
            QVERIFY(run.run(observer));
            QCOMPARE(Texts(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid")), kUpper);
            const QStringList kept = valueFiles();
            QCOMPARE(kept.size(), 1);
            QCOMPARE(QFileInfo(state.filePath(kept.first())).permissions()
                         & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QVERIFY(!QFile::exists(orphan));
        }
        QCOMPARE(valueFiles(), QStringList());
        QVERIFY(QFile::exists(living));
    }

    // Pieces large enough to be computed in halves on two threads: each row gets its own new
    // text, nulls and values that are not text stay as they are, and no row shifts at the halves.
    void largePiecesEveryRowItsOwnText_data()
    {
        QTest::addColumn<QString>("create");
        QTest::newRow("by key") << "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name)";
        QTest::newRow("by value") << "CREATE TABLE People (Id INTEGER, Name)";
    }
    void largePiecesEveryRowItsOwnText()
    {
        QFETCH(QString, create);
        constexpr int kRows = 30001;
        const QString path = m_fixture.databasePath(QString("large%1.db").arg(++m_count));
        SqliteFixture::exec(path, {create});
        // Row i: null when i is a multiple of 7, else the number itself when a multiple of 11,
        // else a text of its own.
        const auto oldValue = [](int i) -> QVariant {
            if (i % 7 == 0)
                return QVariant();
            if (i % 11 == 0)
                return i;
            return QString("row %1 of émile's table").arg(i);
        };
        QList<QVariantList> rows;
        for (int i = 1; i <= kRows; ++i)
            rows << QVariantList{i, oldValue(i)};
        SqliteFixture::execBound(path, "INSERT INTO People (Id, Name) VALUES (?, ?)", rows);

        const std::unique_ptr<ChangeEngine> run = engine(path, 100000);
        run->open();
        run->readColumn();
        RecordingObserver observer;
        QVERIFY(run->run(observer));
        QVERIFY(observer.failed.isEmpty());
        const int nulls = kRows / 7;
        const int numbers = kRows / 11 - kRows / 77;
        QCOMPARE(run->counts().changed, kRows - nulls - numbers);

        const QVariantList names = SqliteFixture::column(path, "SELECT Name FROM People ORDER BY Id");
        QCOMPARE(names.size(), kRows);
        for (int i = 1; i <= kRows; ++i) {
            const QVariant& name = names[i - 1];
            if (i % 7 == 0)
                QVERIFY2(name.isNull(), qPrintable(QString::number(i)));
            else if (i % 11 == 0)
                QCOMPARE(name.toLongLong(), qlonglong(i));
            else
                QCOMPARE(name.toString(), QString("ROW %1 OF ÉMILE'S TABLE").arg(i));
        }
    }
};

QTEST_GUILESS_MAIN(TestPiecedRun)
#include "tst_piecedrun.moc"
