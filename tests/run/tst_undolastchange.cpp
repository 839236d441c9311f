#include "changejournal.h"
#include "changereport.h"
#include "changewindow.h"
#include "entrytexts.h"
#include "programend.h"
#include "recordingprompts.h"
#include "testenvironment.h"
#include "windowpointer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString kPeople = "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT)";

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

qlonglong Count(const QString& path, const QString& condition)
{
    return SqliteFixture::column(path, "SELECT count(*) FROM People WHERE " + condition).first().toLongLong();
}

QString Thousands(qlonglong count)
{
    return QLocale(QLocale::English).toString(count);
}

// The preview list's two columns, as shown.
QStringList ShownColumn(Form2& window, int column)
{
    auto* list = window.findChild<QTreeWidget*>("ListView3");
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(column);
    return texts;
}

}  // namespace

// "Undo Last Change" end to end on the embedded engine: what it puts back, what it leaves
// alone, Stop, refusals, and when the window offers it.
class TestUndoLastChange : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    int m_database = 0;

    QString freshDatabase(const QStringList& statements)
    {
        const QString path = m_fixture.databasePath(QString("undo%1.db").arg(++m_database));
        SqliteFixture::exec(path, statements);
        return path;
    }

    QString freshPeople(const QStringList& names, const QString& create = kPeople)
    {
        const QString path = freshDatabase({create});
        QList<QVariantList> rows;
        for (const QString& name : names)
            rows << QVariantList{name.isNull() ? QVariant() : QVariant(name)};
        SqliteFixture::execBound(path, "INSERT INTO People (Name) VALUES (?)", rows);
        return path;
    }

    // `rows` rows named "name-<Id>".
    QString manyPeople(int rows)
    {
        return freshDatabase({kPeople, QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                                               "x < %1) INSERT INTO People (Name) SELECT 'name-' || x FROM n")
                                           .arg(rows)});
    }

    static QPushButton* button(ChangeWindow& change, const char* name)
    {
        return change.window.findChild<QPushButton*>(name);
    }

    // Presses Stop once the bar first reaches `percent`, noting what the buttons showed then.
    struct StopAt {
        bool pressed = false;
        QString stopText;
        bool undoEnabled = true;
    };
    void stopAt(ChangeWindow& change, double percent, StopAt& stop)
    {
        connect(&change.window, &Form2::progressSet, this, [&change, percent, &stop](double shown) {
            if (shown >= percent && !stop.pressed) {
                stop.pressed = true;
                stop.stopText = button(change, "PushButton1")->text();
                stop.undoEnabled = button(change, "PushButton2")->isEnabled();
                QTest::mouseClick(button(change, "PushButton1"), Qt::LeftButton);
            }
        });
    }

private slots:
    void initTestCase() { UsePrivateSettingsFolder(); }
    void init()
    {
        ClearSettings();
        ResetProgramEnding();
        SetProgramEndAction([] {});
        // Each test function starts without the change logs of the ones before.
        for (const QString& log : ChangeJournal::list(ChangeJournalFolder()))
            ChangeJournal::remove(log);
    }

    // Every value the run changed gets its old text back, character for character; the
    // preview shows what the table holds again, with what each value would become beside it.
    void undoPutsBackTheOldText_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QStringList>("after");  // the After change column once undone
        const QString eleni = QString::fromUtf8("\xCE\xB5\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7");      // ελένη
        const QString Eleni = QString::fromUtf8("\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7");      // Ελένη
        const QString ELENI = QString::fromUtf8("\xCE\x95\xCE\x9B\xCE\x88\xCE\x9D\xCE\x97");      // ΕΛΈΝΗ
        const QString yee = QString::fromUtf8("\xF0\x90\x90\xB7"), YEE = QString::fromUtf8("\xF0\x90\x90\x8F");
        QTest::newRow("upper") << "UPPER CASE" << 5
                               << QStringList{"ANNA", "ANNA", "ANNA", "", "", "O'NEIL  SMITH  ", ELENI, YEE + "X"};
        QTest::newRow("lower") << "lower case" << 2
                               << QStringList{"anna", "anna", "anna", "", "", "o'neil  smith  ", eleni, yee + "x"};
        QTest::newRow("proper") << "Proper Case" << 5
                                << QStringList{"Anna", "Anna", "Anna", "", "", "O'neil  Smith  ", Eleni, YEE + "x"};
        QTest::newRow("sentence") << "Sentence case" << 5
                                  << QStringList{"Anna", "Anna", "Anna", "", "", "O'neil  smith  ", Eleni, YEE + "x"};
    }

    void undoPutsBackTheOldText()
    {
        QFETCH(QString, mode);
        QFETCH(int, changed);
        QFETCH(QStringList, after);
        // Three texts that one rule maps to the same new text must each get their own back.
        const QStringList names{"anna", "Anna", "ANNA", QString(), "", "o'neil  smith  ", QString::fromUtf8("ελένη"),
                                QString::fromUtf8("𐐷x")};
        const QString path = freshPeople(names);
        const QVariantList before = Names(path);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", mode);
        change.start();
        QCOMPARE(AllTexts(prompts), QStringList{"Done."});
        QVERIFY(button(change, "PushButton2")->isEnabled());
        prompts.clear();

        change.undo();
        QCOMPARE(Names(path), before);
        QCOMPARE(SqliteFixture::column(path, "SELECT typeof(Name) FROM People WHERE Id = 4"), QVariantList{"null"});
        const QList<RecordingPrompts::Call>& calls = prompts.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().text, QString("Undone. %1 rows have their old text again.").arg(changed));
        QVERIFY2(calls.first().detail.contains(QString("Put back: %1\n").arg(changed)), qPrintable(calls.first().detail));
        QStringList shown = names;
        shown[3] = "";
        QCOMPARE(EntryTexts(change.window.previewList()), shown);
        QCOMPARE(ShownColumn(change.window, 1), after);
        QVERIFY(!button(change, "PushButton2")->isEnabled());
        QCOMPARE(change.window.pointer()->kind(), PointerKind::Default);
        QCOMPARE(change.window.findChild<QProgressBar*>("ProgressBar1")->value(), 0);
    }

    // A row another connection changed after the run keeps that connection's text, whether the
    // change was a new text, a letter's case or a trailing space; it is counted in the box.
    void rowChangedSinceIsLeftAlone_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("kept");
        QTest::newRow("new text") << "UPDATE People SET Name = 'bert, edited' WHERE Id = 2" << "bert, edited";
        QTest::newRow("letter case") << "UPDATE People SET Name = 'Bert' WHERE Id = 2" << "Bert";
        QTest::newRow("trailing space") << "UPDATE People SET Name = 'BERT ' WHERE Id = 2" << "BERT ";
    }

    void rowChangedSinceIsLeftAlone()
    {
        QFETCH(QString, edit);
        QFETCH(QString, kept);
        const QString path = freshPeople({"anna", "bert", "carl"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        SqliteFixture::exec(path, {edit});
        prompts.clear();
        change.undo();
        QCOMPARE(Names(path), (QVariantList{"anna", kept, "carl"}));
        const QList<RecordingPrompts::Call>& calls = prompts.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().text,
                 QString("Undone. 2 rows have their old text again. 1 rows had been changed since and were left alone."));
        QVERIFY2(calls.first().detail.contains("Left alone because they changed since the run: 1"),
                 qPrintable(calls.first().detail));
    }

    // After a stopped run the undo puts back exactly the rows that run changed.
    void undoAfterStoppedRun()
    {
        const int rows = 200000;
        const QString path = manyPeople(rows);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        StopAt stop;
        stopAt(change, 50, stop);  // past the first batches: a run has about eight
        change.start();
        QVERIFY(stop.pressed);
        QVERIFY(!stop.undoEnabled);
        const qlonglong changed = Count(path, "Name = upper(Name)");
        QVERIFY2(changed > 0 && changed < rows, qPrintable(QString::number(changed)));
        QCOMPARE(AllTexts(prompts).first(),
                 QString("Stopped. %1 rows were changed; the others keep their old text.").arg(Thousands(changed)));
        QVERIFY(button(change, "PushButton2")->isEnabled());
        disconnect(&change.window, &Form2::progressSet, this, nullptr);

        prompts.clear();
        change.undo();
        QCOMPARE(AllTexts(prompts), QStringList{QString("Undone. %1 rows have their old text again.").arg(Thousands(changed))});
        QCOMPARE(Count(path, "Name = 'name-' || Id"), rows);
    }

    // Stop during an undo: the rows it put back stay put back, the rest stays offered, and the
    // second undo puts back only the rest, counting none of the first as changed since.
    void stoppedUndoLeavesTheRestUndoable()
    {
        const int rows = 200000;
        const QString path = manyPeople(rows);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        QCOMPARE(Count(path, "Name = upper(Name)"), rows);
        prompts.clear();

        StopAt stop;
        stopAt(change, 30, stop);
        change.undo();
        QVERIFY(stop.pressed);
        QCOMPARE(stop.stopText, QString("Stop"));
        QVERIFY(!stop.undoEnabled);
        QCOMPARE(button(change, "PushButton1")->text(), QString("Start Changing"));
        const qlonglong restored = Count(path, "Name = 'name-' || Id");
        QVERIFY2(restored > 0 && restored < rows, qPrintable(QString::number(restored)));
        QCOMPARE(Count(path, "Name <> 'name-' || Id AND Name <> 'NAME-' || Id"), 0);
        QCOMPARE(AllTexts(prompts),
                 QStringList{QString("Stopped. %1 rows have their old text again; \"Undo Last Change\" puts back the "
                                     "others.")
                                 .arg(Thousands(restored))});
        QVERIFY(button(change, "PushButton2")->isEnabled());
        disconnect(&change.window, &Form2::progressSet, this, nullptr);

        prompts.clear();
        change.undo();
        QCOMPARE(AllTexts(prompts),
                 QStringList{QString("Undone. %1 rows have their old text again.").arg(Thousands(rows - restored))});
        QCOMPARE(Count(path, "Name = 'name-' || Id"), rows);
        QVERIFY(!button(change, "PushButton2")->isEnabled());
    }

    // An undo that fails for real keeps its record: with its folder gone the driver cannot open
    // the database; with the file gone it makes an empty one, where the server refuses every row
    // for want of the table. The failure is reported, every row keeps the run's text, the undo
    // stays offered, and the second press, with the database back, puts every row back.
    void failedUndoKeepsItsRecord_data()
    {
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<QString>("failure");
        QTest::newRow("folder gone") << true << "connect failed";
        QTest::newRow("database file gone") << false << "no such table: People";
    }

    void failedUndoKeepsItsRecord()
    {
        QFETCH(bool, folderGone);
        QFETCH(QString, failure);
        const QString folder = m_fixture.databasePath(QString("folder%1").arg(++m_database));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/people.db";
        SqliteFixture::exec(path, {kPeople, "INSERT INTO People (Name) VALUES ('anna'), ('bert'), ('carl')"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        QCOMPARE(Names(path), (QVariantList{"ANNA", "BERT", "CARL"}));
        prompts.clear();

        const QString gone = folderGone ? folder : path;
        QVERIFY(QFile::rename(gone, gone + "-away"));
        change.undo();
        if (!folderGone)
            QVERIFY(QFile::remove(path));  // the empty database the driver made
        QVERIFY(QFile::rename(gone + "-away", gone));
        const QStringList reports = prompts.errorReports();
        QVERIFY(!reports.isEmpty());
        QVERIFY2(reports.first().contains(failure) && reports.first().contains("Form2.PushButton2_Click"),
                 qPrintable(reports.first()));
        QVERIFY2(!AllTexts(prompts).contains("Undone. 3 rows have their old text again."), qPrintable(AllTexts(prompts).join('\n')));
        QCOMPARE(Names(path), (QVariantList{"ANNA", "BERT", "CARL"}));
        QVERIFY(button(change, "PushButton2")->isEnabled());

        prompts.clear();
        change.undo();
        QCOMPARE(AllTexts(prompts), QStringList{"Undone. 3 rows have their old text again."});
        QCOMPARE(Names(path), (QVariantList{"anna", "bert", "carl"}));
        QVERIFY(!button(change, "PushButton2")->isEnabled());
    }

    // When the window offers the undo, and what its tooltip says when it does not.
    void buttonState_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");  // a part of the tooltip
        QTest::newRow("before any run") << "before any run" << false << "Nothing to undo";
        QTest::newRow("the run's table and field") << "after a run" << true << "Puts back the old text";
        QTest::newRow("another field") << "another field" << false << "The last run changed the field Name of People";
        QTest::newRow("another table") << "another table" << false << "The last run changed the field Name of People";
        QTest::newRow("back to the run's field") << "back again" << true << "Puts back the old text";
        QTest::newRow("another database") << "another database" << false << "select them to undo it";
        QTest::newRow("keyless table") << "keyless table" << false
                                       << "Keyless has no key,\nso the run found its rows by their values,\nand rows "
                                          "found by value cannot be told apart";
        QTest::newRow("run that changed nothing") << "nothing changed" << false << "Nothing to undo";
        QTest::newRow("undone") << "undone" << false << "Nothing to undo";
    }

    void buttonState()
    {
        QFETCH(QString, situation);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        const QString path = freshPeople({"anna", "bert"});
        SqliteFixture::exec(path, {"CREATE TABLE Keyless (Code INTEGER, Name TEXT)", "INSERT INTO Keyless VALUES (1, 'x')",
                                   "CREATE TABLE Upper (Id INTEGER PRIMARY KEY, Name TEXT)",
                                   "INSERT INTO Upper (Name) VALUES ('ABC')"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        if (situation == "keyless table") {
            change.choose("Keyless", "Name", "UPPER CASE");
        } else if (situation == "nothing changed") {
            change.start();
            change.choose("Upper", "Name", "UPPER CASE");
        }
        if (situation != "before any run")
            change.start();
        if (situation == "another field") {
            ChangeWindow::select(change.window.fieldList(), "Id");
        } else if (situation == "another table") {
            ChangeWindow::select(change.window.tableList(), "Keyless");
            change.window.ListView1_Click();
        } else if (situation == "back again") {
            change.choose("Keyless", "Code", "lower case");
            change.choose("People", "Name", "lower case");
        } else if (situation == "another database") {
            change.details.database = freshPeople({"anna", "bert"});
            change.choose("People", "Name", "UPPER CASE");
        } else if (situation == "undone") {
            change.undo();
        }
        auto* undo = button(change, "PushButton2");
        QCOMPARE(undo->isEnabled(), enabled);
        QVERIFY2(undo->toolTip().contains(tip), qPrintable(undo->toolTip()));
        // A click on a disabled button does nothing.
        if (!enabled) {
            const QVariantList names = Names(path);
            prompts.clear();
            change.undo();
            QCOMPARE(prompts.calls().size(), 0);
            QCOMPARE(Names(path), names);
        }
    }

    // A row the server refuses to set back is reported as a run reports it and keeps the text
    // the run gave it; the others are put back, and the refused row is offered again.
    void refusedRowsReported()
    {
        const QString path = freshPeople({"anna", "bert", "carl"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        SqliteFixture::exec(path, {"CREATE TRIGGER KeepBert BEFORE UPDATE OF Name ON People WHEN NEW.Name = 'bert' "
                                   "BEGIN SELECT RAISE(ABORT, 'bert stays upper'); END"});
        prompts.clear();
        change.undo();
        QCOMPARE(Names(path), (QVariantList{"anna", "BERT", "carl"}));
        const QStringList texts = AllTexts(prompts);
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts[0].startsWith("The row where Id = 2 was not put back; it keeps the text the last run gave it.\r\n"),
                 qPrintable(texts[0]));
        QVERIFY2(texts[0].contains("bert stays upper"), qPrintable(texts[0]));
        QVERIFY2(texts[0].contains("Form2.PushButton2_Click at line 150"), qPrintable(texts[0]));
        QCOMPARE(prompts.calls().first().kind, RecordingPrompts::Kind::ErrorReport);
        QCOMPARE(texts[1], QString("1 row was refused in all and keeps the text the last run gave it."));
        QCOMPARE(texts[2], QString("Undone. 2 rows have their old text again."));
        // The refused row stays offered: once the server takes it, the next press puts it back.
        QVERIFY(button(change, "PushButton2")->isEnabled());
        SqliteFixture::exec(path, {"DROP TRIGGER KeepBert"});
        prompts.clear();
        change.undo();
        QCOMPARE(AllTexts(prompts), QStringList{"Undone. 1 rows have their old text again."});
        QCOMPARE(Names(path), (QVariantList{"anna", "bert", "carl"}));
        QVERIFY(!button(change, "PushButton2")->isEnabled());
    }

    // A row whose key held a null was found by value: the undo cannot find it, leaves it as the
    // run set it, and says so in its details.
    void nullKeyRowKeepsItsNewText()
    {
        const QString path = freshDatabase({"CREATE TABLE People (Code TEXT PRIMARY KEY, Name TEXT)",
                                            "INSERT INTO People VALUES ('a', 'anna'), (NULL, 'bert'), ('c', 'carl')"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        prompts.clear();
        change.undo();
        QCOMPARE(SqliteFixture::column(path, "SELECT Name FROM People ORDER BY rowid"), (QVariantList{"anna", "BERT", "carl"}));
        const QList<RecordingPrompts::Call>& calls = prompts.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().text, QString("Undone. 2 rows have their old text again."));
        QVERIFY2(calls.first().detail.endsWith("Changed by the run through their value (a key held a null), never put "
                                               "back: 1"),
                 qPrintable(calls.first().detail));
    }

    // A new run replaces the undo: undoing puts back what the second run found.
    void newRunReplacesTheUndo()
    {
        const QString path = freshPeople({"anna smith", "BERT JONES"});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        change.start();
        change.choose("People", "Name", "Proper Case");
        change.start();
        QCOMPARE(Names(path), (QVariantList{"Anna Smith", "Bert Jones"}));
        prompts.clear();
        change.undo();
        QCOMPARE(Names(path), (QVariantList{"ANNA SMITH", "BERT JONES"}));
        QCOMPARE(AllTexts(prompts), QStringList{"Undone. 2 rows have their old text again."});
    }

    // A run that fails before it changes a row replaces the undo all the same, also after a restart.
    void failedRunReplacesTheUndo()
    {
        const QString path = freshPeople({"anna", "bert"});
        RecordingPrompts prompts;
        {
            ChangeWindow change(path);
            change.choose("People", "Name", "UPPER CASE");
            change.start();
            SqliteFixture::exec(path, {"ALTER TABLE People RENAME COLUMN Name TO Label"});
            change.start();
            QVERIFY(!prompts.errorReports().isEmpty());
            SqliteFixture::exec(path, {"ALTER TABLE People RENAME COLUMN Label TO Name"});
        }
        ChangeWindow restarted(path);
        restarted.choose("People", "Name", "UPPER CASE");
        QVERIFY(!button(restarted, "PushButton2")->isEnabled());
    }

    // The closing box counts in the same thousands form as the Stopped box.
    void closingBoxTexts_data()
    {
        QTest::addColumn<qlonglong>("restored");
        QTest::addColumn<qlonglong>("changedSince");
        QTest::addColumn<QString>("text");
        QTest::newRow("none changed since") << 1234567LL << 0LL << "Undone. 1,234,567 rows have their old text again.";
        QTest::newRow("some changed since")
            << 12LL << 1500LL << "Undone. 12 rows have their old text again. 1,500 rows had been changed since and were left alone.";
        QTest::newRow("nothing put back")
            << 0LL << 3LL << "Undone. 0 rows have their old text again. 3 rows had been changed since and were left alone.";
    }

    void closingBoxTexts()
    {
        QFETCH(qlonglong, restored);
        QFETCH(qlonglong, changedSince);
        QFETCH(QString, text);
        QCOMPARE(UndoneText(restored, changedSince), text);
    }
};

QTEST_MAIN(TestUndoLastChange)
#include "tst_undolastchange.moc"
