/*
 * Qt Test suite for the on-disk change journal. It covers where the journal folder lies, what a
 * created journal stores and reads back, which batches survive, how undone rows are marked, and
 * how old runs are pruned. It also covers the CSV and progress text built from a journal. Each
 * test takes its own folder under one temporary directory through freshFolder and creates a
 * journal from Header. It logs rows between begin and commit, then reads them back through
 * rowsAfter, UndoRecord or WriteChangeLogCsv.
 */
#include "changejournal.h"
#include "changelogcsv.h"
#include "progresstext.h"
#include "undorecord.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixed run details shared by every journal here; only the key columns vary. The start time
// carries milliseconds and is UTC, so the read-back can be matched against one exact ISO string
// ending in "Z".
JournalHeader Header(const QStringList& keyColumns)
{
    JournalHeader header;
    header.server = "db.example";
    header.port = "1433";
    header.database = "Sales";
    header.table = TableName("dbo", "People");
    header.field = "Name";
    header.mode = CaseMode::Proper;
    header.options.smartCapitals = true;
    header.options.keepAsWritten = QStringList{"McDonald", "iPhone"};
    header.keyColumns = keyColumns;
    header.started = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    return header;
}

// One batch of rows with an integer key: (key, old, new).
void LogBatch(ChangeJournal& journal, const QList<std::tuple<int, QString, QString>>& rows)
{
    journal.begin();
    for (const auto& [key, oldText, newText] : rows) {
        // Each key is stored as qlonglong, so Keys later reads it back as plain digits such as
        // "7".
        const QVariant value{qlonglong(key)};
        journal.add(&value, oldText, newText);
    }
    journal.commit();
}

// Keeps only the first key of each row, as text; the tests that use it log a single key per row,
// so nothing they compare is lost.
QStringList Keys(const std::vector<ChangeJournal::Row>& rows)
{
    QStringList keys;
    for (const ChangeJournal::Row& row : rows)
        keys << row.keys.value(0).toString();
    return keys;
}

// Writes the CSV into an in-memory buffer and decodes it as UTF-8, so a test can compare the whole
// text without another file on disk.
QString Csv(ChangeJournal& journal)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteChangeLogCsv(journal, buffer);
    return QString::fromUtf8(buffer.data());
}

}  // namespace

// The change log on the disk: what it keeps of a run, owner-only files, batches that reach it or
// are dropped, the rows an undo put back, the last ten runs; the CSV written from it, and the
// text beside the progress bar.
class TestChangeJournal : public QObject {
    Q_OBJECT

private:
    // One temporary directory for the whole test object; every folder the tests use lies inside
    // it, and it is removed when the object is destroyed.
    QTemporaryDir m_dir;
    // Incremented before use, so the first folder is logs1 and no two tests share a folder.
    int m_folders = 0;

    // The trailing Tavrenix/Velquor matches the subpath ChangeJournalFolder appends in
    // folderFollowsXdgStateHome's expected values; for example, the third call gives
    // <temp>/logs3/Tavrenix/Velquor.
    QString freshFolder() { return m_dir.filePath(QString("logs%1/Tavrenix/Velquor").arg(++m_folders)); }

private slots:
    // An absolute XDG_STATE_HOME is used as given; an unset or relative one falls back to
    // .local/state under the home directory.
    void folderFollowsXdgStateHome_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << QByteArray("/var/tmp/state") << "/var/tmp/state/Tavrenix/Velquor";
        QTest::newRow("not set") << QByteArray() << QDir::homePath() + "/.local/state/Tavrenix/Velquor";
        QTest::newRow("relative, so ignored") << QByteArray("state") << QDir::homePath() + "/.local/state/Tavrenix/Velquor";
    }

    void folderFollowsXdgStateHome()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        // Saved so it can be put back once the comparison is done.
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        // An empty row value stands for an unset variable, which exercises the home-directory
        // fallback.
        if (stateHome.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome);
        QCOMPARE(ChangeJournalFolder(), expected);
        qputenv("XDG_STATE_HOME", before);
    }

    // The run's details come back as written; its user name and password are never asked for.
    void headerKeptAndOwnerOnly()
    {
        const QString folder = freshFolder();
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(folder, Header({"Id", "Region"}));
        journal->begin();
        // Two keys, one per key column, in the same order as Id and Region.
        const QVariant keys[] = {QVariant(qlonglong(1)), QVariant(QString("North"))};
        journal->add(keys, QString("anna"), QString("Anna"));
        journal->commit();
        // The folder must be read, write and execute for its owner only; Qt sets both the Owner
        // and the User bits when the current user owns the file.
        QCOMPARE(int(QFileInfo(folder).permissions()),
                 int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser | QFileDevice::ExeUser));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // At least one file must exist after the commit, and each one must be read and write for
        // its owner only.
        QVERIFY(!files.isEmpty());
        for (const QString& file : files) {
            QCOMPARE(int(QFileInfo(QDir(folder).filePath(file)).permissions()),
                     int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
        }

        // Reopening from the path reads the header back from disk, not from the object that wrote
        // it.
        const std::unique_ptr<ChangeJournal> read = ChangeJournal::open(journal->path());
        const JournalHeader& header = read->header();
        QCOMPARE(header.server, QString("db.example"));
        QCOMPARE(header.port, QString("1433"));
        QCOMPARE(header.database, QString("Sales"));
        QCOMPARE(header.table, TableName("dbo", "People"));
        QCOMPARE(header.field, QString("Name"));
        QCOMPARE(int(header.mode), int(CaseMode::Proper));
        QVERIFY(header.options.smartCapitals);
        // Header never sets onlyUniformCase, so its default of false must survive the round trip.
        QVERIFY(!header.options.onlyUniformCase);
        QCOMPARE(header.options.keepAsWritten, (QStringList{"McDonald", "iPhone"}));
        QCOMPARE(header.keyColumns, (QStringList{"Id", "Region"}));
        QCOMPARE(header.started.toString(Qt::ISODateWithMs), QString("2026-03-04T05:06:07.890Z"));
        // A journal that was just created is not superseded.
        QVERIFY(!header.superseded);
    }

    // Key values come back in the type they were read in.
    void keyValuesKeepTheirType_data()
    {
        QTest::addColumn<QVariant>("key");
        // This magnitude lies past 2^53, so it only survives if it is stored as an integer and not
        // as a double.
        QTest::newRow("whole number") << QVariant(qlonglong(-9007199254740993));
        // 0.1 has no exact binary form, so any text or precision loss would change it.
        QTest::newRow("floating point") << QVariant(0.1);
        // Cyrillic letters, a character outside the Basic Multilingual Plane, and a trailing space
        // that must not be trimmed.
        QTest::newRow("text") << QVariant(QString::fromUtf8("ключ 𐐷 "));
        // The bytes include a zero byte.
        QTest::newRow("bytes") << QVariant(QByteArray::fromHex("00ff10"));
        QTest::newRow("null") << QVariant();
    }

    void keyValuesKeepTheirType()
    {
        QFETCH(QVariant, key);
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(freshFolder(), Header({"K"}));
        journal->begin();
        // The old and new texts carry accented letters, CRLF and quotes, so text storage is
        // checked along with the key.
        journal->add(&key, QString::fromUtf8("é\r\n\"x\""), QString::fromUtf8("É\r\n\"X\""));
        journal->commit();
        // The arguments are an id to start after, a row limit, and whether to skip undone rows.
        const std::vector<ChangeJournal::Row> rows = journal->rowsAfter(0, 10, false);
        QCOMPARE(rows.size(), size_t(1));
        // The type id is compared on its own because QVariant equality could hide a change of
        // type.
        QCOMPARE(rows[0].keys.value(0).typeId(), key.typeId());
        QCOMPARE(rows[0].keys.value(0), key);
        QCOMPARE(rows[0].oldText, QString::fromUtf8("é\r\n\"x\""));
        QCOMPARE(rows[0].newText, QString::fromUtf8("É\r\n\"X\""));
    }

    // A batch rolled back, or taken out after its commit failed on the server, leaves nothing;
    // a forgotten text leaves its batch without it.
    void batchesThatDidNotHappenLeaveNothing()
    {
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(freshFolder(), Header({"Id"}));
        // Keys 1 and 2 are committed and stay.
        LogBatch(*journal, {{1, "a", "A"}, {2, "b", "B"}});
        journal->begin();
        const QVariant three(qlonglong(3));
        journal->add(&three, QString("c"), QString("C"));
        // Key 3 is rolled back, so it never reaches the log.
        journal->rollback();
        LogBatch(*journal, {{4, "d", "D"}, {5, "e", "E"}});
        // Keys 4 and 5 were committed, then removed as the last batch.
        journal->discardLastBatch();
        journal->begin();
        const QVariant six(qlonglong(6)), seven(qlonglong(7));
        journal->add(&six, QString("f"), QString("F"));
        journal->add(&seven, QString("g"), QString("G"));
        // Drops the row whose old text is "f", which is key 6; key 7 in the same batch is still
        // committed.
        journal->forget(QString("f"));
        journal->commit();
        QCOMPARE(Keys(journal->rowsAfter(0, 100, false)), (QStringList{"1", "2", "7"}));
        // All three remaining rows are still offered for undo.
        QCOMPARE(journal->rowsToUndo(), 3);
    }

    // The rows an undo put back are no longer offered; the rows read are bounded by the limit.
    void rowsPutBackAreMarked()
    {
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(freshFolder(), Header({"Id"}));
        LogBatch(*journal, {{10, "a", "A"}, {20, "b", "B"}, {30, "c", "C"}, {40, "d", "D"}});
        const std::vector<ChangeJournal::Row> all = journal->rowsAfter(0, 100, false);
        // Marks keys 20 and 40 as put back.
        journal->markUndone({all[1].id, all[3].id});
        // Marking an id a second time does not reduce the count again.
        journal->markUndone({all[1].id});  // counted once
        QCOMPARE(journal->rowsToUndo(), 2);
        // With true, undone rows are skipped.
        QCOMPARE(Keys(journal->rowsAfter(0, 100, true)), (QStringList{"10", "30"}));
        // With false, undone rows are included, and the limit of 2 stops after the first two ids.
        QCOMPARE(Keys(journal->rowsAfter(0, 2, false)), (QStringList{"10", "20"}));
        // Only rows with an id greater than the given one are returned, in id order.
        QCOMPARE(Keys(journal->rowsAfter(all[1].id, 100, false)), (QStringList{"30", "40"}));
        // UndoRecord counts the same two rows that rowsToUndo reports.
        QCOMPARE(UndoRecord::fromJournal(journal->path()).size(), 2);
    }

    // The last ten runs' logs are kept; the oldest go first.
    void lastTenRunsKept()
    {
        const QString folder = freshFolder();
        QStringList made;
        // Thirteen runs are made, so creating the later ones must prune the three oldest.
        for (int run = 0; run < 13; ++run) {
            // The returned journal is released at once; only its path is kept.
            made << ChangeJournal::create(folder, Header({"Id"}))->path();
            QTest::qWait(2);  // names sort by the time they were made
        }
        // The ten newest paths, reversed because list returns the newest first.
        QStringList newestFirst = made.mid(3);
        std::reverse(newestFirst.begin(), newestFirst.end());
        QCOMPARE(ChangeJournal::list(folder), newestFirst);
        for (int run = 0; run < 3; ++run) {
            QVERIFY(!QFile::exists(made[run]));
            // The companion file with the -journal suffix must be gone as well.
            QVERIFY(!QFile::exists(made[run] + "-journal"));
        }
    }

    // The last change is the newest log until a later run supersedes it, or its undo removes it.
    void lastChange()
    {
        const QString folder = freshFolder();
        QVERIFY(!UndoRecord::lastChange(folder).hasRun());
        // The first run has key columns but logs no rows.
        const QString first = ChangeJournal::create(folder, Header({"Id"}))->path();
        QTest::qWait(2);
        // With no key columns, the second run's rows are found by value.
        const std::unique_ptr<ChangeJournal> second = ChangeJournal::create(folder, Header({}));
        LogBatch(*second, {{1, "a", "A"}});
        UndoRecord last = UndoRecord::lastChange(folder);
        QCOMPARE(last.journalPath(), second->path());
        // No key columns, so the record is not found by key.
        QVERIFY(!last.foundByKey());
        QCOMPARE(last.size(), 0);  // rows found by value are never put back
        QCOMPARE(last.details().database, QString("Sales"));
        // The header is never given a password, so none comes back.
        QVERIFY(last.details().password.isEmpty());

        // Once every log in the folder is superseded, none counts as the last change, yet a log
        // can still be read by its path.
        ChangeJournal::supersedeAll(folder);
        QVERIFY(!UndoRecord::lastChange(folder).hasRun());
        QVERIFY(UndoRecord::fromJournal(first).hasRun());
        // Removing the newest log leaves the first as newest, but it is still superseded.
        ChangeJournal::remove(second->path());
        QVERIFY(!UndoRecord::lastChange(folder).hasRun());  // the older one stays superseded
    }

    // A file that is not a change log of this program is no last change, and cannot be opened as one.
    void foreignFileIsNoLog()
    {
        const QString folder = freshFolder();
        QDir().mkpath(folder);
        // The name follows the journal naming pattern, so only the file's contents can mark it as
        // foreign.
        QFile foreign(folder + "/change-20990101-000000-000-00000000.sqlite");
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("not a database at all, but long enough to be read as one...............................");
        foreign.close();
        QVERIFY(!UndoRecord::lastChange(folder).hasRun());
        // Opening it must throw JournalError.
        QVERIFY_THROWS_EXCEPTION(JournalError, ChangeJournal::open(foreign.fileName()));
    }

    // A field is quoted when it holds a comma, a quote, CR or LF, or a space at either end, and
    // inner quotes are doubled. Semicolons, apostrophes, inner spaces and non-Latin text are left
    // as they are.
    void csvField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Anna Smith" << "Anna Smith";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("comma") << "Smith, Anna" << "\"Smith, Anna\"";
        QTest::newRow("quotes doubled") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
        QTest::newRow("carriage return and line feed") << "a\r\nb" << "\"a\r\nb\"";
        QTest::newRow("spaces at the ends") << " padded  " << "\" padded  \"";
        QTest::newRow("space at the start only") << " Anna" << "\" Anna\"";
        QTest::newRow("space at the end only") << "Anna " << "\"Anna \"";
        QTest::newRow("space inside") << "two words" << "two words";
        QTest::newRow("non-Latin") << QString::fromUtf8("Ελένη 東京 𐐷") << QString::fromUtf8("Ελένη 東京 𐐷");
        QTest::newRow("semicolon and apostrophe") << "o'neil; x" << "o'neil; x";
    }

    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(CsvField(text), field);
    }

    void csvOfRowsFoundByKey()
    {
        // The key column names lead the CSV header, followed by Old text and New text.
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(freshFolder(), Header({"Id", "Code"}));
        journal->begin();
        const QVariant first[] = {QVariant(qlonglong(7)), QVariant(QString("a,b"))};
        journal->add(first, QString::fromUtf8("o'neil, \"jr\"\r\nline 2"), QString::fromUtf8("O'Neil, \"Jr\"\r\nLine 2"));
        const QVariant second[] = {QVariant(qlonglong(8)), QVariant(QByteArray::fromHex("0aff"))};
        journal->add(second, QString::fromUtf8("ελένη"), QString::fromUtf8("Ελένη"));
        const QVariant third[] = {QVariant(qlonglong(9)), QVariant()};
        journal->add(third, QString("x"), QString("X"));
        journal->commit();
        // Each record ends in CRLF. A byte key is written as 0x followed by upper-case hex, and a
        // null key as an empty field.
        QCOMPARE(Csv(*journal), QString::fromUtf8("Id,Code,Old text,New text\r\n"
                                                  "7,\"a,b\",\"o'neil, \"\"jr\"\"\r\nline 2\",\"O'Neil, \"\"Jr\"\"\r\nLine 2\"\r\n"
                                                  "8,0x0AFF,ελένη,Ελένη\r\n"
                                                  "9,,x,X\r\n"));
    }

    void csvOfRowsFoundByValue()
    {
        // Without key columns, rows are added with no keys and a row count, which becomes the Rows
        // column.
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(freshFolder(), Header({}));
        journal->begin();
        journal->add(nullptr, QString("anna"), QString("Anna"), 3);
        journal->add(nullptr, QString("bo, jr"), QString("Bo, Jr"), 1);
        journal->commit();
        QCOMPARE(Csv(*journal), QString("Old text,New text,Rows\r\nanna,Anna,3\r\n\"bo, jr\",\"Bo, Jr\",1\r\n"));
    }

    // Counts use comma thousands separators, and an estimate follows a middle dot. Zero seconds
    // shows as 1 s, 60 s as 1 min, 5369 s as 89 min, and 11800 s as 3 h.
    void progressText_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("secondsLeft");  // -1: no estimate yet
        QTest::addColumn<QString>("text");
        QTest::newRow("no estimate yet") << qint64(460000) << qint64(1000000) << qint64(-1) << "460,000 of 1,000,000 rows";
        QTest::newRow("seconds") << qint64(460000) << qint64(1000000) << qint64(12)
                                 << QString::fromUtf8("460,000 of 1,000,000 rows · about 12 s left");
        QTest::newRow("nearly done") << qint64(999999) << qint64(1000000) << qint64(0)
                                     << QString::fromUtf8("999,999 of 1,000,000 rows · about 1 s left");
        QTest::newRow("a minute") << qint64(1) << qint64(2) << qint64(60) << QString::fromUtf8("1 of 2 rows · about 1 min left");
        QTest::newRow("minutes") << qint64(5) << qint64(100000000) << qint64(89 * 60 + 29)
                                 << QString::fromUtf8("5 of 100,000,000 rows · about 89 min left");
        QTest::newRow("hours") << qint64(5) << qint64(100000000) << qint64(3 * 3600 + 1000)
                               << QString::fromUtf8("5 of 100,000,000 rows · about 3 h left");
    }

    void progressText()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, secondsLeft);
        QFETCH(QString, text);
        // A -1 in the data becomes std::nullopt, meaning no estimate yet.
        QCOMPARE(ProgressText(done, total, secondsLeft < 0 ? std::nullopt : std::optional<qint64>(secondsLeft)), text);
    }

    // The estimate comes once the run has worked a while, follows the rate so far, and counts
    // down between reports.
    void progressEstimate()
    {
        // Arguments are rows done, total rows and elapsed milliseconds; at 1500 ms no estimate is
        // shown yet.
        ProgressEstimate estimate;
        estimate.report(100000, 1000000, 1500);
        QCOMPARE(estimate.text(1500), QString("100,000 of 1,000,000 rows"));
        // 400,000 rows in 4000 ms is 100 rows per ms, so the remaining 600,000 rows take 6000 ms,
        // shown as 6 s.
        estimate.report(400000, 1000000, 4000);
        QCOMPARE(estimate.text(4000), QString::fromUtf8("400,000 of 1,000,000 rows · about 6 s left"));
        // The 6 s estimate counts down by elapsed time: 3 s later it shows 3 s, and at 12000 ms it
        // would be past zero but shows 1 s.
        QCOMPARE(estimate.text(7000), QString::fromUtf8("400,000 of 1,000,000 rows · about 3 s left"));
        QCOMPARE(estimate.text(12000), QString::fromUtf8("400,000 of 1,000,000 rows · about 1 s left"));
        // A report with nothing done removes the estimate.
        estimate.report(0, 1000000, 5000);
        QCOMPARE(estimate.text(5000), QString("0 of 1,000,000 rows"));
    }
};

// Runs the tests with a non-GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestChangeJournal)
#include "tst_changejournal.moc"
