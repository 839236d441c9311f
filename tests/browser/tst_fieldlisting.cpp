/*
 * Tests the schema-browsing helpers on a throwaway SQLite file. ReadFieldNames, ListFields and
 * ListPreview are called directly, on ReportList wrappers around bare tree widgets, with no window
 * involved. init gives each test a fresh database and fresh widgets. cleanup releases them in the
 * reverse order. The checks cover field order, the preview's row cap, how NULLs and unusual names
 * and values come through, that a failed read leaves both lists as they were, that ending the
 * program stops a preview, and timing on a million-row table.
 */
#include "entrytexts.h"
#include "database.h"
#include "programend.h"
#include "reportlist.h"
#include "schemabrowser.h"
#include "sqlitefixture.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {


// The texts "from" to "to" in order, which is what a preview of an Id column holding 1..n shows.
// When "to" is below "from", as in Numbers(1, 0), the list is empty, which is the expectation for
// a table without rows.
QStringList Numbers(int from, int to)
{
    QStringList numbers;
    for (int i = from; i <= to; ++i)
        numbers << QString::number(i);
    return numbers;
}

// One INSERT that makes rows 1..count with the value "Name <n>" (or the number itself).
QString InsertSeries(const QString& table, int count)
{
    // The recursive common table expression counts x up from 1, so SQLite makes the whole series
    // in a single statement instead of one INSERT per row. With count 3 it inserts (1, 'Name 1'),
    // (2, 'Name 2') and (3, 'Name 3'). The anchor SELECT 1 always yields a row, so count 0 would
    // still insert one row; previewRowCount calls this only when rows > 0.
    return QStringLiteral("INSERT INTO %1 (Id, Name) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                          "WHERE x < %2) SELECT x, 'Name ' || x FROM c")
        .arg(table)
        .arg(count);
}

} // namespace

// Each slot runs against its own database file and its own pair of widgets, all made in init.
class TestFieldListing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldOrder();
    void listFieldsEmptiesPreview();
    void previewRowCount_data();
    void previewRowCount();
    void nullShownEmpty();
    void oddNamesBrowsed_data();
    void oddNamesBrowsed();
    void valuesShownExactly_data();
    void valuesShownExactly();
    void failureKeepsLists();
    void previewStopsWhenProgramEnds();
    void largeTableAnswersQuickly();

private:
    // Rebuilt from m_path on every call, so after init sets a new path the details always name the
    // current test's file.
    ConnectionDetails details() const { return SqliteFixture::detailsFor(m_path); }

    std::unique_ptr<SqliteFixture> m_db;
    QString m_path;
    // Held on the heap so init can replace them for each test; the ReportList objects in tests are
    // locals that borrow these by pointer and end before cleanup resets them.
    std::unique_ptr<QTreeWidget> m_fieldWidget;
    std::unique_ptr<QTreeWidget> m_previewWidget;
};

void TestFieldListing::initTestCase()
{
    SqliteFixture::InstallDriverList();
    UsePrivateSettingsFolder();
    // An empty program-end action, which previewStopsWhenProgramEnds relies on when it calls
    // EndProgram.
    SetProgramEndAction([] {});
}

void TestFieldListing::init()
{
    m_db = std::make_unique<SqliteFixture>();
    m_path = m_db->databasePath();
    m_fieldWidget = std::make_unique<QTreeWidget>();
    m_previewWidget = std::make_unique<QTreeWidget>();
}

void TestFieldListing::cleanup()
{
    // Clears the ending state that previewStopsWhenProgramEnds leaves behind, so previews in later
    // tests are not stopped; the widgets then the database are released in the reverse order of
    // init.
    ResetProgramEnding();
    m_previewWidget.reset();
    m_fieldWidget.reset();
    m_db.reset();
}

// Names come back in declared column order, not sorted, and "Zip Code" comes back without the
// quotes it was created with.
void TestFieldListing::fieldOrder()
{
    SqliteFixture::exec(m_path, {"CREATE TABLE Customers (CustomerID INTEGER, Name TEXT, City TEXT, "
                                 "\"Zip Code\" TEXT, Active INTEGER)",
                                 "INSERT INTO Customers VALUES (1, 'Anna', 'Graz', '8010', 1)"});
    QCOMPARE(ReadFieldNames(details(), QStringLiteral("Customers")),
             (QStringList{"CustomerID", "Name", "City", "Zip Code", "Active"}));
}

// Stale entries go into both lists first, so the checks show that ListFields replaces the field
// list, selects its first field and leaves the preview empty instead of filling it.
void TestFieldListing::listFieldsEmptiesPreview()
{
    SqliteFixture::exec(m_path, {"CREATE TABLE Customers (CustomerID INTEGER, Name TEXT, City TEXT)"});
    ReportList fields(m_fieldWidget.get());
    ReportList preview(m_previewWidget.get());
    fields.append(QStringLiteral("OldField"));
    preview.append(QStringLiteral("old value"));

    ListFields(fields, preview, details(), QStringLiteral("Customers"));
    QCOMPARE(EntryTexts(fields), (QStringList{"CustomerID", "Name", "City"}));
    QCOMPARE(fields.selectedText(), QStringLiteral("CustomerID"));
    QCOMPARE(preview.count(), 0);
}

void TestFieldListing::previewRowCount_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("shown");

    // The rows either side of 100 test the cap at its edge: 101 rows show 100, 99 show 99, and a
    // table without rows shows nothing.
    QTest::newRow("150 rows show the first 100") << 150 << 100;
    QTest::newRow("exactly 100 rows") << 100 << 100;
    QTest::newRow("101 rows") << 101 << 100;
    QTest::newRow("99 rows") << 99 << 99;
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("table without rows") << 0 << 0;
}

void TestFieldListing::previewRowCount()
{
    QFETCH(int, rows);
    QFETCH(int, shown);

    SqliteFixture::exec(m_path, {"CREATE TABLE Items (Id INTEGER, Name TEXT)"});
    // InsertSeries always inserts its anchor row, so the empty-table case must skip it.
    if (rows > 0)
        SqliteFixture::exec(m_path, {InsertSeries(QStringLiteral("Items"), rows)});
    ReportList preview(m_previewWidget.get());
    // A preview of an earlier field must go, also when this field has no rows.
    preview.append(QStringLiteral("earlier"));

    // Ids 1..rows were inserted in order, so the preview must hold exactly "1".."shown", with the
    // stale "earlier" entry gone from the front.
    ListPreview(preview, details(), QStringLiteral("Items"), QStringLiteral("Id"));
    QCOMPARE(EntryTexts(preview), Numbers(1, shown));
}

// A NULL comes through as an empty entry in its own place, so the preview keeps one entry per row,
// in row order.
void TestFieldListing::nullShownEmpty()
{
    SqliteFixture::exec(m_path, {"CREATE TABLE People (Id INTEGER, Name TEXT)",
                                 "INSERT INTO People VALUES (1, 'Anna'), (2, NULL), (3, 'Bert')"});
    ReportList preview(m_previewWidget.get());
    ListPreview(preview, details(), QStringLiteral("People"), QStringLiteral("Name"));
    QCOMPARE(EntryTexts(preview), (QStringList{"Anna", "", "Bert"}));
}

void TestFieldListing::oddNamesBrowsed_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");

    // Each name holds a character that identifier quoting has to handle: a closing bracket, a
    // doubled bracket, brackets around the whole name, a single quote with a space, a backquote,
    // or a double quote.
    QTest::newRow("closing bracket in the table") << "Odd]Name" << "Value";
    QTest::newRow("doubled bracket in the table") << "Odd]]Name" << "Value";
    QTest::newRow("bracket in the field") << "Plain" << "Val]ue";
    QTest::newRow("both bracketed") << "[Sales]" << "[Amount]";
    QTest::newRow("quote and space") << "O'Brien Sales" << "Last Name";
    QTest::newRow("grave accent and double quote") << "Back`tick" << "Say \"hi\"";
}

void TestFieldListing::oddNamesBrowsed()
{
    QFETCH(QString, table);
    QFETCH(QString, field);

    // SQL quoting for the fixture's own statements only: the name goes in double quotes, with
    // every inner double quote doubled, so Say "hi" becomes "Say ""hi""". The code under test
    // receives the raw name.
    auto quoted = [](QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    SqliteFixture::exec(m_path, {QStringLiteral("CREATE TABLE %1 (Id INTEGER, %2 TEXT)").arg(quoted(table), quoted(field)),
                                 QStringLiteral("INSERT INTO %1 VALUES (1, 'first'), (2, 'second')").arg(quoted(table))});

    ReportList fields(m_fieldWidget.get());
    ReportList preview(m_previewWidget.get());
    ListFields(fields, preview, details(), table);
    // The field list must show the name exactly as created, brackets and quotes included.
    QCOMPARE(EntryTexts(fields), (QStringList{"Id", field}));
    ListPreview(preview, details(), table, field);
    QCOMPARE(EntryTexts(preview), (QStringList{"first", "second"}));
}

void TestFieldListing::valuesShownExactly_data()
{
    QTest::addColumn<QString>("columnType");
    // An SQL expression, not a text: it is pasted into the INSERT as is, so text rows carry their
    // own quotes and some values are built by SQLite functions.
    QTest::addColumn<QString>("sqlValue");
    QTest::addColumn<QString>("shown");

    QTest::newRow("single and double quotes") << "TEXT" << "'It''s \"quoted\"'" << "It's \"quoted\"";
    QTest::newRow("Latin accents") << "TEXT" << "'Ärger über Öl, ß'" << "Ärger über Öl, ß";
    QTest::newRow("Greek and Chinese") << "TEXT" << "'Ελληνικά 中文'" << "Ελληνικά 中文";
    // Made by the engine itself, so the value does not depend on how the statement travelled.
    QTest::newRow("outside the Basic Multilingual Plane")
        << "TEXT" << "'Deseret ' || char(66615) || ' end'" << QStringLiteral("Deseret \U00010437 end");
    // char(66615) is U+10437, which takes two UTF-16 units in a QString, so a split or dropped
    // surrogate would fail the comparison.
    QTest::newRow("only a supplementary character") << "TEXT" << "char(66615)" << QStringLiteral("\U00010437");
    QTest::newRow("emoji") << "TEXT" << "char(128512)" << QStringLiteral("\U0001F600");
    QTest::newRow("leading and trailing spaces") << "TEXT" << "'  padded  '" << "  padded  ";
    QTest::newRow("longer than 512 units") << "TEXT" << "printf('%.700c', 'x') || 'END'"
                                           << QString(700, QLatin1Char('x')) + QStringLiteral("END");
    QTest::newRow("empty text") << "TEXT" << "''" << "";
    QTest::newRow("integer") << "INTEGER" << "42" << "42";
    QTest::newRow("negative integer") << "INTEGER" << "-7" << "-7";
    QTest::newRow("zero") << "INTEGER" << "0" << "0";
    QTest::newRow("largest 32-bit integer") << "INTEGER" << "2147483647" << "2147483647";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so a value that passed
    // through a double would come back as ...992.
    QTest::newRow("big integer") << "BIGINT" << "9007199254740993" << "9007199254740993";
}

void TestFieldListing::valuesShownExactly()
{
    QFETCH(QString, columnType);
    QFETCH(QString, sqlValue);
    QFETCH(QString, shown);

    // The column type comes from the row, so integers are stored in INTEGER or BIGINT columns and
    // must come back as their plain digits.
    SqliteFixture::exec(m_path, {QStringLiteral("CREATE TABLE Notes (Id INTEGER, Body %1)").arg(columnType),
                                 QStringLiteral("INSERT INTO Notes VALUES (1, %1)").arg(sqlValue)});
    ReportList preview(m_previewWidget.get());
    ListPreview(preview, details(), QStringLiteral("Notes"), QStringLiteral("Body"));
    QCOMPARE(EntryTexts(preview), QStringList{shown});
}

void TestFieldListing::failureKeepsLists()
{
    SqliteFixture::exec(m_path, {"CREATE TABLE People (Id INTEGER, Name TEXT)", "INSERT INTO People VALUES (1, 'Anna')"});
    ReportList fields(m_fieldWidget.get());
    ReportList preview(m_previewWidget.get());
    ListFields(fields, preview, details(), QStringLiteral("People"));
    ListPreview(preview, details(), QStringLiteral("People"), QStringLiteral("Name"));
    // After both lists were filled successfully, the table is dropped, so the next reads fail
    // against a database the lists no longer match.
    SqliteFixture::exec(m_path, {"DROP TABLE People"});

    QVERIFY_THROWS_EXCEPTION(DbError, ListFields(fields, preview, details(), QStringLiteral("People")));
    QVERIFY_THROWS_EXCEPTION(DbError, ListPreview(preview, details(), QStringLiteral("People"), QStringLiteral("Name")));
    // A failed listing throws before touching either list, so both keep what the earlier
    // successful reads put there.
    QCOMPARE(EntryTexts(fields), (QStringList{"Id", "Name"}));
    QCOMPARE(EntryTexts(preview), QStringList{"Anna"});

    // A field that no longer exists is a failure, never a preview of its own name.
    SqliteFixture::exec(m_path, {"CREATE TABLE Other (Id INTEGER)", "INSERT INTO Other VALUES (1)"});
    QVERIFY_THROWS_EXCEPTION(DbError, ListPreview(preview, details(), QStringLiteral("Other"), QStringLiteral("Name")));
    QCOMPARE(EntryTexts(preview), QStringList{"Anna"});

    // The folder in this path does not exist, so SQLite can neither open nor create the file, and
    // even reading field names throws.
    const QString unreachable = m_db->folder() + QStringLiteral("/missing-folder/none.db");
    QVERIFY_THROWS_EXCEPTION(DbError, ReadFieldNames(SqliteFixture::detailsFor(unreachable), QStringLiteral("People")));
}

void TestFieldListing::previewStopsWhenProgramEnds()
{
    SqliteFixture::exec(m_path, {"CREATE TABLE Items (Id INTEGER, Name TEXT)", InsertSeries(QStringLiteral("Items"), 150)});
    ReportList preview(m_previewWidget.get());
    int ended = 0;
    // Closing a window during the preview's yields ends the program: no further row is shown.
    QTimer::singleShot(0, this, [&] {
        EndProgram();
        ++ended;
    });
    ListPreview(preview, details(), QStringLiteral("Items"), QStringLiteral("Name"));
    // The single-shot timer runs only when ListPreview lets the event loop run, so ended being 1
    // shows the preview yielded at least once. The empty preview shows that no row remains once
    // the program is ending.
    QCOMPARE(ended, 1);
    QCOMPARE(preview.count(), 0);
}

void TestFieldListing::largeTableAnswersQuickly()
{
    // The million-row table is filled by one recursive INSERT. Browsing the 10-row table first
    // gives a baseline figure for the log; only the combined time on the big table is checked.
    constexpr int kRows = 1'000'000;
    QElapsedTimer timer;
    timer.start();
    SqliteFixture::exec(m_path, {"CREATE TABLE Big (Id INTEGER, Name TEXT)", InsertSeries(QStringLiteral("Big"), kRows),
                                 "CREATE TABLE Small (Id INTEGER, Name TEXT)", InsertSeries(QStringLiteral("Small"), 10)});
    const qint64 fillMs = timer.elapsed();

    struct Timing {
        qint64 fieldsMs;
        qint64 previewMs;
    };
    auto browse = [&](const QString& table) {
        QElapsedTimer clock;
        clock.start();
        const QStringList names = ReadFieldNames(details(), table);
        const qint64 fieldsMs = clock.restart();
        ReportList preview(m_previewWidget.get());
        ListPreview(preview, details(), table, QStringLiteral("Name"));
        const qint64 previewMs = clock.elapsed();
        // The checks sit in an immediately called lambda because QCOMPARE returns from its
        // enclosing function on failure, and browse must still return a Timing; the failure is
        // recorded all the same.
        [&] {
            QCOMPARE(names, (QStringList{"Id", "Name"}));
            // The last entry must read "Name n", where n is the number of entries, which holds
            // only if rows arrive in Id order from 1 with none skipped.
            QCOMPARE(preview.text(preview.count() - 1), QStringLiteral("Name %1").arg(preview.count()));
        }();
        return Timing{fieldsMs, previewMs};
    };
    const Timing small = browse(QStringLiteral("Small"));
    const Timing big = browse(QStringLiteral("Big"));
    // Big was browsed last into the shared widget, so its row count is the preview cap, not the
    // table's million rows.
    QCOMPARE(m_previewWidget->topLevelItemCount(), kPreviewLimit);

    qInfo("table of %d rows made in %lld ms", kRows, fillMs);
    qInfo("10 rows: field names %lld ms, preview %lld ms", small.fieldsMs, small.previewMs);
    qInfo("%d rows: field names %lld ms, preview %lld ms, together %lld ms", kRows, big.fieldsMs, big.previewMs,
          big.fieldsMs + big.previewMs);
    // A generous bound, so a loaded machine does not fail the test; the figures above are the note.
    QVERIFY2(big.fieldsMs + big.previewMs < 5000, qPrintable(QStringLiteral("%1 ms").arg(big.fieldsMs + big.previewMs)));
}

QTEST_MAIN(TestFieldListing)
#include "tst_fieldlisting.moc"
