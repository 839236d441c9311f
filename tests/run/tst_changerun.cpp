#include "changewindow.h"
#include "programend.h"
#include "recordingprompts.h"
#include "testenvironment.h"
#include "windowpointer.h"

#include <QProgressBar>
#include <QSignalSpy>

namespace {

const QString kPeople = "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT)";

// Rows of People with the given names (a null QString is NULL), bound so every character arrives.
void InsertPeople(const QString& path, const QStringList& names)
{
    QList<QVariantList> rows;
    for (const QString& name : names)
        rows << QVariantList{name.isNull() ? QVariant() : QVariant(name)};
    SqliteFixture::execBound(path, "INSERT INTO People (Name) VALUES (?)", rows);
}

// Every box shown, in order.
QStringList AllTexts(const RecordingPrompts& prompts)
{
    QStringList texts;
    for (const RecordingPrompts::Call& call : prompts.calls())
        texts << call.text;
    return texts;
}

QVariantList Names(const QString& path)
{
    return SqliteFixture::column(path, "SELECT Name FROM People ORDER BY Id");
}

}  // namespace

// "Start Changing" end to end: the real window, the real ODBC stack, recorded message boxes.
class TestChangeRun : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    int m_database = 0;

    QString freshPeople(const QStringList& names, const QString& create = kPeople)
    {
        const QString path = freshDatabase({create});
        InsertPeople(path, names);
        return path;
    }

    QString freshDatabase(const QStringList& statements)
    {
        const QString path = m_fixture.databasePath(QString("run%1.db").arg(++m_database));
        SqliteFixture::exec(path, statements);
        return path;
    }

private slots:
    void initTestCase() { UsePrivateSettingsFolder(); }
    void init()
    {
        ClearSettings();
        ResetProgramEnding();
        SetProgramEndAction([] {});
    }

    // A row's statement never touches another row: "an" inside "banana" must not matter,
    // whatever the order of the rows.
    void everyModeEveryOrder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QStringList shortFirst = {"aN", "bAnAna"};
        const QStringList longFirst = {"bAnAna", "aN"};
        QTest::newRow("upper, short first") << "UPPER CASE" << shortFirst << QStringList{"AN", "BANANA"};
        QTest::newRow("upper, long first") << "UPPER CASE" << longFirst << QStringList{"BANANA", "AN"};
        QTest::newRow("lower, short first") << "lower case" << shortFirst << QStringList{"an", "banana"};
        QTest::newRow("lower, long first") << "lower case" << longFirst << QStringList{"banana", "an"};
        QTest::newRow("proper, short first") << "Proper Case" << shortFirst << QStringList{"An", "Banana"};
        QTest::newRow("proper, long first") << "Proper Case" << longFirst << QStringList{"Banana", "An"};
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
        QVariantList expected;
        for (const QString& value : after)
            expected << value;
        QCOMPARE(Names(path), expected);
        QCOMPARE(AllTexts(prompts), QStringList{"Done."});
    }

    void valuesKeepEveryCharacter_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("quotes") << "o'neil's \"bar\"" << "O'NEIL'S \"BAR\"";
        QTest::newRow("empty text") << "" << "";
        QTest::newRow("40 characters") << QString("abcdefghij").repeated(4) << QString("ABCDEFGHIJ").repeated(4);
        QTest::newRow("non-Latin") << QString::fromUtf8("ελένη παπαδοπούλου") << QString::fromUtf8("ΕΛΈΝΗ ΠΑΠΑΔΟΠΟΎΛΟΥ");
        QTest::newRow("outside the BMP") << QString::fromUtf8("𐐷𐐲 x") << QString::fromUtf8("𐐏𐐊 X");
        QTest::newRow("sharp s keeps its length") << QString::fromUtf8("straße") << QString::fromUtf8("STRAßE");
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
        QCOMPARE(SqliteFixture::column(path, "SELECT typeof(Name) FROM People ORDER BY Id"),
                 (QVariantList{"text", "null", "text"}));
    }

    void columnOfAnotherTypeUntouched()
    {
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
        const QString path = freshPeople({"alice", "bob", "carol"},
                                         "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT CHECK (Name <> 'BOB'))");
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        QCOMPARE(Names(path), (QVariantList{"ALICE", "bob", "CAROL"}));
        const QStringList texts = AllTexts(prompts);
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.first().contains("\r\nin Corvelle11/7/2013.Form2.PushButton1_Click at line 150\r\r"),
                 qPrintable(texts.first()));
        QVERIFY2(texts.first().contains("CHECK", Qt::CaseInsensitive), qPrintable(texts.first()));
        QCOMPARE(texts.last(), QString("Done."));
    }

    void emptyFieldListAsksForAField()
    {
        const QString path = freshPeople({"abc"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.start();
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
        QSignalSpy spy(&change.window, &Form2::progressSet);
        QList<PointerKind> pointers;
        connect(&change.window, &Form2::progressSet, this,
                [&] { pointers << change.window.pointer()->kind(); });
        change.start();
        QList<double> values;
        for (const QList<QVariant>& call : spy)
            values << call.first().toDouble();
        QCOMPARE(values.size(), 4);
        QCOMPARE(values[0], 100.0 / 3.0);
        QCOMPARE(values[1], 200.0 / 3.0);
        QCOMPARE(values[2], 100.0);
        QCOMPARE(values[3], 0.0);
        QCOMPARE(pointers.mid(0, 3), (QList<PointerKind>{PointerKind::Busy, PointerKind::Busy, PointerKind::Busy}));
        QCOMPARE(change.window.pointer()->kind(), PointerKind::Default);
        QCOMPARE(change.window.findChild<QProgressBar*>("ProgressBar1")->value(), 0);
    }

    void previewRewrittenWithThePreviewRule()
    {
        const QString path = freshPeople({"line one\r\nline two", "mcDONALD"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "Proper Case");
        change.start();
        QCOMPARE(Names(path), (QVariantList{"Line One\r\nLine Two", "Mcdonald"}));
        ReportList& preview = change.window.previewList();
        QCOMPARE(preview.count(), 2);
        QCOMPARE(preview.text(0), QString("Line One\r\nline Two"));
        QCOMPARE(preview.text(1), QString("Mcdonald"));
    }

    // A failure to reach the database is one report and the run stops: no "Done.", no preview
    // rewrite, the window as it was.
    void failureToOpenStopsTheRun_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QString>("line");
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
        if (dropTable)
            SqliteFixture::exec(path, {"DROP TABLE People"});
        else
            change.details.database = m_fixture.databasePath("missing-folder/none.db");
        change.start();
        const QStringList texts = AllTexts(prompts);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(line), qPrintable(texts.first()));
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
        connect(&change.window, &Form2::progressSet, this, [&](double percent) {
            if (percent > 0 && percent < 50) {
                ChangeWindow::select(change.window.tableList(), "Other");
                change.window.findChild<QComboBox*>("Combo1")->setCurrentText("lower case");
            }
        });
        change.start();
        QCOMPARE(Names(path), (QVariantList{"AB", "CD", "EF"}));
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM Other"), QVariantList{"xy"});
    }

    void closingMidRunSendsNothingMore()
    {
        const QString path = freshPeople({"ab", "cd", "ef"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        bool ended = false;
        SetProgramEndAction([&] { ended = true; });
        connect(&change.window, &Form2::progressSet, this, [&](double percent) {
            if (percent > 60 && percent < 70)
                change.window.close();
        });
        change.start();
        QVERIFY(ended);
        // The second row had started when the window closed; the third is never sent.
        const QVariantList names = Names(path);
        QCOMPARE(names.first(), QVariant("AB"));
        QCOMPARE(names.last(), QVariant("ef"));
        QVERIFY(!AllTexts(prompts).contains("Done."));
    }
};

QTEST_MAIN(TestChangeRun)
#include "tst_changerun.moc"
