/*
 * Drives the real change window end to end: each test builds a fresh SQLite file, opens a
 * ChangeWindow on it, chooses a table, field and mode as a user would, and presses "Start
 * Changing" (sometimes "Undo Last Change" too). RecordingPrompts catches every message box, so the
 * tests check both what the table holds afterwards and the exact boxes shown, in order. Each test
 * creates its RecordingPrompts before its ChangeWindow, so it is in place for any box the window
 * may show while it starts. init clears stored settings and program-ending state before each test,
 * so tests do not leak into one another.
 */
#include "changewindow.h"
#include "entrytexts.h"
#include "programend.h"
#include "recordingprompts.h"
#include "testenvironment.h"
#include "windowpointer.h"
#include "writelock.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Id INTEGER PRIMARY KEY gives runs a key to find rows by, and in a fresh table Ids follow insert
// order from 1, so the second name inserted is the row "where Id = 2".
const QString kPeople = "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT)";

// Rows of People with the given names (a null QString is NULL), bound so every character arrives.
void InsertPeople(const QString& path, const QStringList& names)
{
    // One bound row per name, in the given order; binding avoids quoting, so quotes and non-Latin
    // characters reach the table unchanged.
    QList<QVariantList> rows;
    // A null QString becomes a null QVariant and so NULL, while "" stays an empty text;
    // nullsStayNull and doneGivesTheCounts rely on the difference.
    for (const QString& name : names)
        rows << QVariantList{name.isNull() ? QVariant() : QVariant(name)};
    SqliteFixture::execBound(path, "INSERT INTO People (Name) VALUES (?)", rows);
}

// Every box shown, in order.
QStringList AllTexts(const RecordingPrompts& prompts)
{
    // Only the main text of each recorded call is kept, not its detail or kind; comparing the
    // whole list checks how many boxes were shown as well as their order.
    QStringList texts;
    for (const RecordingPrompts::Call& call : prompts.calls())
        texts << call.text;
    return texts;
}

QVariantList Names(const QString& path)
{
    // A QVariantList rather than strings, so a NULL stays apart from an empty text; rows come back
    // in Id, that is insert, order.
    return SqliteFixture::column(path, "SELECT Name FROM People ORDER BY Id");
}

}  // namespace

// "Start Changing" end to end: the real window, the real ODBC stack, recorded message boxes.
class TestChangeRun : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    // Counts the databases made by this test object, so each test gets its own file: run1.db,
    // run2.db and so on.
    int m_database = 0;

    // Any create statement passed in must still define People with a Name column, because
    // InsertPeople writes into People (Name).
    QString freshPeople(const QStringList& names, const QString& create = kPeople)
    {
        const QString path = freshDatabase({create});
        InsertPeople(path, names);
        return path;
    }

    // The statements run in the order given, so a trigger or insert may follow the CREATE it
    // needs.
    QString freshDatabase(const QStringList& statements)
    {
        const QString path = m_fixture.databasePath(QString("run%1.db").arg(++m_database));
        SqliteFixture::exec(path, statements);
        return path;
    }

private slots:
    // The settings folder is set once for the whole test program; init then empties it before each
    // test.
    void initTestCase() { UsePrivateSettingsFolder(); }
    void init()
    {
        ClearSettings();
        ResetProgramEnding();
        // Each test starts with an end action that does nothing; closingMidRunSendsNothingMore
        // installs its own to see that the program was told to end.
        SetProgramEndAction([] {});
    }

    // A row's statement never touches another row: "an" inside "banana" must not matter,
    // whatever the order of the rows.
    void everyModeEveryOrder_data()
    {
        // The mode texts are the combo box captions, which choose sets by exact text.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // "aN" is contained in "bAnAna"; running both orders shows that updating one row never
        // rewrites the other, whichever comes first.
        const QStringList shortFirst = {"aN", "bAnAna"};
        const QStringList longFirst = {"bAnAna", "aN"};
        QTest::newRow("upper, short first") << "UPPER CASE" << shortFirst << QStringList{"AN", "BANANA"};
        QTest::newRow("upper, long first") << "UPPER CASE" << longFirst << QStringList{"BANANA", "AN"};
        QTest::newRow("lower, short first") << "lower case" << shortFirst << QStringList{"an", "banana"};
        QTest::newRow("lower, long first") << "lower case" << longFirst << QStringList{"banana", "an"};
        QTest::newRow("proper, short first") << "Proper Case" << shortFirst << QStringList{"An", "Banana"};
        QTest::newRow("proper, long first") << "Proper Case" << longFirst << QStringList{"Banana", "An"};
        // For one-word values Sentence case and Proper Case give the same result, so these rows
        // expect what the proper rows expect.
        QTest::newRow("sentence, short first") << "Sentence case" << shortFirst << QStringList{"An", "Banana"};
        QTest::newRow("sentence, long first") << "Sentence case" << longFirst << QStringList{"Banana", "An"};
    }

    void everyModeEveryOrder()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QString path = freshPeople(before);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", mode);
        change.start();
        // The expected strings become a QVariantList so they compare directly with Names.
        QVariantList expected;
        for (const QString& value : after)
            expected << value;
        QCOMPARE(Names(path), expected);
        // Exactly one box, "Done.", means no error or refusal was reported along the way.
        QCOMPARE(AllTexts(prompts), QStringList{"Done."});
    }

    void valuesKeepEveryCharacter_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("quotes") << "o'neil's \"bar\"" << "O'NEIL'S \"BAR\"";
        QTest::newRow("empty text") << "" << "";
        QTest::newRow("40 characters") << QString("abcdefghij").repeated(4) << QString("ABCDEFGHIJ").repeated(4);
        // Greek keeps its accents when upper-cased, so the accented letters must come back as the
        // accented capitals.
        QTest::newRow("non-Latin") << QString::fromUtf8("ελένη παπαδοπούλου") << QString::fromUtf8("ΕΛΈΝΗ ΠΑΠΑΔΟΠΟΎΛΟΥ");
        QTest::newRow("outside the BMP") << QString::fromUtf8("𐐷𐐲 x") << QString::fromUtf8("𐐏𐐊 X");
        // The expected text keeps ß as it is, so the upper-cased value is as long as the original.
        QTest::newRow("sharp s keeps its length") << QString::fromUtf8("straße") << QString::fromUtf8("STRAßE");
        // The trailing spaces must survive the change.
        QTest::newRow("trailing spaces") << "ab  " << "AB  ";
    }

    void valuesKeepEveryCharacter()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // A neighbour that equals the value but for trailing spaces must keep its own spaces.
        const QString path = freshPeople({before, QString(""), before.trimmed()});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        // For "ab  " the third row is "ab"; it must come back as "AB" without spaces, so rows
        // equal but for trailing spaces are not mixed up. For texts without trailing spaces the
        // first and third rows are the same and must both change.
        QCOMPARE(Names(path), (QVariantList{after, QString(""), after.trimmed()}));
        QCOMPARE(AllTexts(prompts), QStringList{"Done."});
    }

    void nullsStayNull()
    {
        const QString path = freshPeople({"abc", QString(), ""});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        // typeof reads SQLite's storage class, so a NULL that became '' or the reverse would show
        // here even where a plain read might hide it.
        QCOMPARE(SqliteFixture::column(path, "SELECT typeof(Name) FROM People ORDER BY Id"),
                 (QVariantList{"text", "null", "text"}));
    }

    void columnOfAnotherTypeUntouched()
    {
        // A REAL column may still be picked as the field; the run must leave every value real and
        // unchanged and still end with "Done.".
        const QString path = freshDatabase({"CREATE TABLE Prices (Code INTEGER, Amount REAL)",
                                            "INSERT INTO Prices VALUES (7, 1.5), (12, 2.25)"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("Prices", "Amount", "UPPER CASE");
        change.start();
        QCOMPARE(SqliteFixture::column(path, "SELECT typeof(Amount) || ':' || Amount FROM Prices"),
                 (QVariantList{"real:1.5", "real:2.25"}));
        QCOMPARE(AllTexts(prompts), QStringList{"Done."});
    }

    void rejectedRowReportedOnceAndRunGoesOn()
    {
        // The CHECK refuses only the upper-cased 'BOB', so the second row alone fails while the
        // first and third go through.
        const QString path = freshPeople({"alice", "bob", "carol"},
                                         "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT CHECK (Name <> 'BOB'))");
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        QCOMPARE(Names(path), (QVariantList{"ALICE", "bob", "CAROL"}));
        const QStringList texts = AllTexts(prompts);
        // Three boxes: the report naming the refused row, the summary of refusals, then "Done.".
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts.first().contains("\r\nin Corvelle11/7/2013.Form2.PushButton1_Click at line 150\r\r"),
                 qPrintable(texts.first()));
        QVERIFY2(texts.first().contains("CHECK", Qt::CaseInsensitive), qPrintable(texts.first()));
        // The row is named before the driver's text.
        QVERIFY2(texts.first().startsWith("The row where Id = 2 was not changed; it keeps its old text.\r\n"),
                 qPrintable(texts.first()));
        // With one refusal the summary uses the singular form, "1 row was".
        QCOMPARE(texts[1], QString("1 row was refused in all and keeps its old text."));
        QCOMPARE(texts.last(), QString("Done."));
    }

    // No choose call, so no table or field is selected when "Start Changing" is pressed.
    void emptyFieldListAsksForAField()
    {
        const QString path = freshPeople({"abc"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.start();
        // The run stops at the request for a field: nothing else is shown, the pointer is back to
        // normal and the table is untouched.
        QCOMPARE(AllTexts(prompts), QStringList{"Please select a field."});
        QCOMPARE(change.window.pointer()->kind(), PointerKind::Default);
        QCOMPARE(Names(path), QVariantList{"abc"});
    }

    void progressIsTheShareOfRowsStarted()
    {
        const QString path = freshPeople({"a", "b", "c"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        // The spy records every progress value; the extra connection notes the pointer at each
        // emission, which shows whether it was busy while the rows were being worked.
        QSignalSpy spy(&change.window, &Form2::progressSet);
        QList<PointerKind> pointers;
        connect(&change.window, &Form2::progressSet, this,
                [&] { pointers << change.window.pointer()->kind(); });
        change.start();
        QList<double> values;
        for (const QList<QVariant>& call : spy)
            values << call.first().toDouble();
        // Three rows give one step per row started, 100/3, 200/3 and 100, then a final 0 that
        // resets the bar, four values in all.
        QCOMPARE(values.size(), 4);
        QCOMPARE(values[0], 100.0 / 3.0);
        QCOMPARE(values[1], 200.0 / 3.0);
        QCOMPARE(values[2], 100.0);
        QCOMPARE(values[3], 0.0);
        // The busy pointer covers every row's step; once the run ends it is back to the default,
        // and the bar reads 0.
        QCOMPARE(pointers.mid(0, 3), (QList<PointerKind>{PointerKind::Busy, PointerKind::Busy, PointerKind::Busy}));
        QCOMPARE(change.window.pointer()->kind(), PointerKind::Default);
        QCOMPARE(change.window.findChild<QProgressBar*>("ProgressBar1")->value(), 0);
    }

    void previewRewrittenWithThePreviewRule()
    {
        // The first value has a line break inside it, which the stored rule and the preview list
        // treat differently.
        const QString path = freshPeople({"line one\r\nline two", "mcDONALD"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "Proper Case");
        change.start();
        // In the table each word after the line break is capitalised too, and "mcDONALD" loses its
        // inner capitals.
        QCOMPARE(Names(path), (QVariantList{"Line One\r\nLine Two", "Mcdonald"}));
        ReportList& preview = change.window.previewList();
        QCOMPARE(preview.count(), 2);
        // The preview list's own rewrite leaves the word after the line break small, unlike the
        // stored value.
        QCOMPARE(preview.text(0), QString("Line One\r\nline Two"));
        QCOMPARE(preview.text(1), QString("Mcdonald"));
        // Beside each rewritten entry, what the mode's stored rule makes of it.
        auto* list = change.window.findChild<QTreeWidget*>("ListView3");
        // ListView3's second column shows the stored rule's result, matching what the table now
        // holds.
        QCOMPARE(list->topLevelItem(0)->text(1), QString("Line One\r\nLine Two"));
        QCOMPARE(list->topLevelItem(1)->text(1), QString("Mcdonald"));
    }

    // A failure to reach the database is one report and the run stops: no "Done.", no preview
    // rewrite, the window as it was.
    void failureToOpenStopsTheRun_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QString>("line");
        // The first case aims the connection at a file inside a folder that does not exist; the
        // second drops the table after choose, so connecting works and reading the column fails.
        // The line text in each report tells the two apart.
        QTest::newRow("connection cannot be opened") << false << "at line 118\r\r";
        QTest::newRow("column cannot be read") << true << "at line 120\r\r";
    }

    void failureToOpenStopsTheRun()
    {
        QFETCH(bool, dropTable);
        QFETCH(QString, line);
        const QString path = freshPeople({"abc"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        // The table is dropped only after choose, so the window still lists People and Name as
        // chosen.
        if (dropTable)
            SqliteFixture::exec(path, {"DROP TABLE People"});
        else
            change.details.database = m_fixture.databasePath("missing-folder/none.db");
        change.start();
        const QStringList texts = AllTexts(prompts);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(line), qPrintable(texts.first()));
        // The preview still shows the text read at choose, not a rewrite.
        QCOMPARE(change.window.previewList().text(0), QString("abc"));
        QCOMPARE(change.window.pointer()->kind(), PointerKind::Default);
        QCOMPARE(change.window.findChild<QProgressBar*>("ProgressBar1")->value(), 0);
    }

    // Selection and mode changed while the run yields do not change what the run does.
    void runKeepsItsTableFieldAndMode()
    {
        const QString path = freshPeople({"ab", "cd", "ef"});
        SqliteFixture::exec(path, {"CREATE TABLE Other (Name TEXT)", "INSERT INTO Other VALUES ('xy')"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        // Only the first progress step of three rows, about 33, falls between 0 and 50, so the
        // selection and mode change exactly once, after the run has started.
        connect(&change.window, &Form2::progressSet, this, [&](double percent) {
            if (percent > 0 && percent < 50) {
                ChangeWindow::select(change.window.tableList(), "Other");
                change.window.findChild<QComboBox*>("Combo1")->setCurrentText("lower case");
            }
        });
        change.start();
        // The run keeps the table, field and mode it began with: People is upper-cased, not
        // lower-cased, and Other keeps 'xy'.
        QCOMPARE(Names(path), (QVariantList{"AB", "CD", "EF"}));
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM Other"), QVariantList{"xy"});
    }

    // Closing while the run's UPDATE waits on another connection's lock: the statement is
    // cancelled, the program ends within two seconds, and nothing of the batch stands, not even
    // once the lock is gone.
    void closingMidRunSendsNothingMore()
    {
        const QString path = freshPeople({"ab", "cd", "ef"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        // Another connection holds a write on People's first row, so the run's UPDATE has to wait
        // on it.
        WriteLock lock(path, "UPDATE People SET Name = Name WHERE Id = 1");
        bool ended = false;
        // Records that the program was told to end, without ending the test program.
        SetProgramEndAction([&] { ended = true; });
        QElapsedTimer sinceClose;
        connect(&change.window, &Form2::progressSet, this, [&](double percent) {
            // 100 is the last row's step, after which the batch goes out; the window closes 300 ms
            // later, while the UPDATE waits.
            if (percent == 100.0) {
                // Every row is started: the batch goes out and waits on the lock.
                QTimer::singleShot(300, &change.window, [&] {
                    sinceClose.start();
                    change.window.close();
                });
            }
        });
        change.start();
        // start returns only once the run is over, so this is the time from close to the end of
        // the run.
        const qint64 closing = sinceClose.elapsed();
        // The lock goes only after the run is over; the 500 ms wait then gives any statement still
        // pending time to land before the table is checked.
        lock.release();
        QVERIFY(sinceClose.isValid());
        QVERIFY(ended);
        QVERIFY2(closing < 2000, qPrintable(QString::number(closing)));
        QTest::qWait(500);
        QCOMPARE(Names(path), (QVariantList{"ab", "cd", "ef"}));
        // A run stopped by closing the window never shows "Done.".
        QVERIFY(!AllTexts(prompts).contains("Done."));
    }

    // While a run works "Start Changing" reads "Stop" and stays live; a click stops the run with
    // the number of rows changed, and afterwards the button starts runs again.
    void stopButtonStopsTheRun()
    {
        const QString path = freshDatabase({kPeople});
        // 300000 rows, 'name-1' up to 'name-300000', so the run is long enough to be clicked
        // mid-way; the fresh table gives the row with Id x the name 'name-x'.
        SqliteFixture::exec(path, {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300000) "
                                   "INSERT INTO People (Name) SELECT 'name-' || x FROM n"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        auto* button = change.window.findChild<QPushButton*>("PushButton1");
        QString during;
        bool enabled = false;
        bool clicked = false;
        connect(&change.window, &Form2::progressSet, this, [&](double percent) {
            // clicked makes sure the button is read and clicked only once, at the first step of 10
            // percent or more.
            if (percent >= 10 && !clicked) {
                clicked = true;
                during = button->text();
                enabled = button->isEnabled();
                QTest::mouseClick(button, Qt::LeftButton);  // what a user does: not held back
            }
        });
        change.start();
        QVERIFY(clicked);
        QCOMPARE(during, QString("Stop"));
        QVERIFY(enabled);
        // After the stop the button reads "Start Changing" again.
        QCOMPARE(button->text(), QString("Start Changing"));
        const qlonglong changed =
            SqliteFixture::column(path, "SELECT count(*) FROM People WHERE Name = upper(Name)").first().toLongLong();
        // Not every row was changed, so the stop took effect before the end.
        QVERIFY2(changed < 300000, qPrintable(QString::number(changed)));
        // A row that is neither upper case nor its own 'name-' || Id text would be half-changed;
        // there must be none.
        QCOMPARE(SqliteFixture::column(path, "SELECT count(*) FROM People WHERE Name <> upper(Name) AND Name <> 'name-' || Id")
                     .first()
                     .toLongLong(),
                 0);
        const QList<RecordingPrompts::Call>& calls = prompts.calls();
        QCOMPARE(calls.size(), 1);
        // The number in the box is formatted the English way, for example 12345 as "12,345", and
        // must equal the count of upper-cased rows in the table.
        QCOMPARE(calls.first().text, QString("Stopped. %1 rows were changed; the others keep their old text.")
                                         .arg(QLocale(QLocale::English).toString(changed)));
        QVERIFY2(calls.first().detail.contains(QString("Changed: %1").arg(QLocale(QLocale::English).toString(changed))),
                 qPrintable(calls.first().detail));
        // The preview shows what the table holds, not a rewrite.
        QCOMPARE(EntryTexts(change.window.previewList()).first(),
                 SqliteFixture::column(path, "SELECT Name FROM People LIMIT 1").first().toString());

        // The button starts a run again, which changes the rest.
        prompts.clear();
        // The second run reads the rows again and changes only those still in small letters,
        // ending with a single "Done.".
        change.start();
        QCOMPARE(AllTexts(prompts), QStringList{"Done."});
        QCOMPARE(SqliteFixture::column(path, "SELECT count(*) FROM People WHERE Name <> upper(Name)").first().toLongLong(),
                 0);
    }

    // However many rows are refused, the boxes stay few: the first refusal of each kind names its
    // row, one box sums them up, then "Done.".
    void refusalsStayFewAndNamed_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("expected");
        // RefuseAll aborts every update of Name; RefuseFew aborts only when the old name is one of
        // three, so the first refusal named is Id 17.
        const QString all = "CREATE TRIGGER RefuseAll BEFORE UPDATE OF Name ON People "
                            "BEGIN SELECT RAISE(ABORT, 'People may not be changed'); END";
        const QString few = "CREATE TRIGGER RefuseFew BEFORE UPDATE OF Name ON People "
                            "WHEN OLD.Name IN ('name-17', 'name-40', 'name-41') BEGIN SELECT RAISE(ABORT, 'refused'); END";
        QTest::newRow("all refused, by key")
            << kPeople << all << 5000
            << QStringList{"The row where Id = 1 was not changed; it keeps its old text.\r\n",
                           "5,000 rows were refused in all and keep their old text.", "Done."};
        // Without a key, rows are found by their value, so the report names them by Name and in
        // the plural, since equal values would be refused together.
        QTest::newRow("all refused, by value")
            << "CREATE TABLE People (Id INTEGER, Name TEXT)" << all << 5000
            << QStringList{"The rows where Name = 'name-1' were not changed; they keep their old text.\r\n",
                           "5,000 rows were refused in all and keep their old text.", "Done."};
        QTest::newRow("a few refused, by key")
            << kPeople << few << 100
            << QStringList{"The row where Id = 17 was not changed; it keeps its old text.\r\n",
                           "3 rows were refused in all and keep their old text.", "Done."};
    }

    void refusalsStayFewAndNamed()
    {
        QFETCH(QString, create);
        QFETCH(QString, trigger);
        QFETCH(int, rows);
        QFETCH(QStringList, expected);
        const QString path = freshDatabase({create, trigger});
        // Ids are given here, 1 to rows, so the Id named in a report matches the name's number.
        SqliteFixture::exec(path, {QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                                           "INSERT INTO People (Id, Name) SELECT x, 'name-' || x FROM n")
                                       .arg(rows)});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        QElapsedTimer clock;
        clock.start();
        change.start();
        // Thousands of refusals must not make the run take a minute or more.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        const QStringList texts = AllTexts(prompts);
        QCOMPARE(texts.size(), expected.size());
        QVERIFY2(texts.first().startsWith(expected.first()), qPrintable(texts.first()));
        QCOMPARE(texts.mid(1), expected.mid(1));
        // The first box, the one naming the refused row, is shown as an error report.
        QCOMPARE(prompts.calls().first().kind, RecordingPrompts::Kind::ErrorReport);
    }

    // After refused rows, the preview shows what the table holds:
    // the refused rows keep their old text there too.
    void previewAfterRefusedRows()
    {
        const QString path = freshPeople({"alice", "bob", "carol", "dave"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "Proper Case");
        QCOMPARE(EntryTexts(change.window.previewList()), (QStringList{"alice", "bob", "carol", "dave"}));
        // The trigger is added after choose, so the preview above shows the rows as first read.
        SqliteFixture::exec(path, {"CREATE TRIGGER RefuseBob BEFORE UPDATE OF Name ON People WHEN OLD.Name = 'bob' "
                                   "BEGIN SELECT RAISE(ABORT, 'bob stays'); END"});
        change.start();
        // The preview shows the table after the run: bob kept his old text, the others are in
        // Proper Case.
        QCOMPARE(EntryTexts(change.window.previewList()), (QStringList{"Alice", "bob", "Carol", "Dave"}));
        auto* list = change.window.findChild<QTreeWidget*>("ListView3");
        // The rule column still shows what the mode would make of bob, though the table keeps
        // "bob".
        QCOMPARE(list->topLevelItem(1)->text(1), QString("Bob"));
        const QList<RecordingPrompts::Call>& calls = prompts.calls();
        QCOMPARE(calls.last().text, QString("Done."));
        QCOMPARE(calls.last().detail, QString("Rows read: 4\nChanged: 3\nAlready in the target case: 0\n"
                                              "Refused by the server (old text kept): 1\n"
                                              "Left alone because they changed since the read: 0"));
    }

    // After rows changed since the run read them, the preview shows what the table holds too.
    void previewAfterRowsChangedMeanwhile()
    {
        const QString path = freshPeople({"alice", "bob", "carol"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        // Someone edits bob just before the run's UPDATE reaches the row.
        SqliteFixture::exec(path, {"CREATE TRIGGER EditBob BEFORE UPDATE OF Name ON People WHEN NEW.Name = 'BOB' "
                                   "BEGIN UPDATE People SET Name = 'edited' WHERE Id = 2; SELECT RAISE(IGNORE); END"});
        change.start();
        QCOMPARE(Names(path), (QVariantList{"ALICE", "edited", "CAROL"}));
        QCOMPARE(EntryTexts(change.window.previewList()), (QStringList{"ALICE", "edited", "CAROL"}));
    }

    // With the case options the run stores what "After change" showed, sends nothing for a
    // value cased by hand, counts it as left alone, and its undo puts every value back.
    void optionsRunAsPreviewedAndUndo()
    {
        const QStringList before{"mary-kate o'brien", "HSBC HOLDINGS PLC", "iPad and iPhone", "42 sw 3rd ave", "Mixed Case Kept"};
        const QString path = freshPeople(before);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "Proper Case");
        // Check1 and Check2 turn on the case options, and the preview's second column at once
        // shows their result.
        change.window.findChild<QCheckBox*>("Check1")->setChecked(true);
        change.window.findChild<QCheckBox*>("Check2")->setChecked(true);
        QTreeWidget* preview = change.window.findChild<QTreeWidget*>("ListView3");
        QStringList shown;
        for (int row = 0; row < preview->topLevelItemCount(); ++row)
            shown << preview->topLevelItem(row)->text(1);
        QCOMPARE(shown, (QStringList{"Mary-Kate O'Brien", "HSBC Holdings PLC", "iPad and iPhone", "42 SW 3rd Ave",
                                     "Mixed Case Kept"}));
        change.start();
        QVariantList expected;
        for (const QString& value : shown)
            expected << value;
        // The table gets exactly what "After change" showed.
        QCOMPARE(Names(path), expected);
        QCOMPARE(prompts.calls().size(), 1);
        // Three values were rewritten; "iPad and iPhone" and "Mixed Case Kept" already mix
        // capitals and small letters, so they are counted as cased by hand and sent nothing.
        QCOMPARE(prompts.calls().first().detail, QString("Rows read: 5\nChanged: 3\nAlready in the target case: 0\n"
                                                        "Refused by the server (old text kept): 0\n"
                                                        "Left alone because they changed since the read: 0\n"
                                                        "Left alone as cased by hand (capitals and small letters): 2"));
        // Undo uses the record the run kept in lastChange and must bring all five values back, the
        // untouched ones included.
        change.undo();
        QVariantList original;
        for (const QString& value : before)
            original << value;
        QCOMPARE(Names(path), original);
    }

    // "Done." carries the counts in its details, null and already-cased rows among them.
    void doneGivesTheCounts()
    {
        // Of these five rows, "abc" and "x y" change, "ABC" and "" are already upper case, and the
        // NULL is never rewritten: 2, 2 and 1 in the counts.
        const QString path = freshPeople({"abc", "ABC", QString(), "", "x y"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        const QList<RecordingPrompts::Call>& calls = prompts.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().text, QString("Done."));
        QCOMPARE(calls.first().detail, QString("Rows read: 5\nChanged: 2\nAlready in the target case: 2\n"
                                               "Refused by the server (old text kept): 0\n"
                                               "Left alone because they changed since the read: 0\n"
                                               "Null or not text (never rewritten): 1"));
    }
};

// QTEST_MAIN, not the GUI-less form, since the tests build and click real widgets.
QTEST_MAIN(TestChangeRun)
#include "tst_changerun.moc"
