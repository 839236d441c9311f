/*
 * Drives the Form2 change window end to end on a real SQLite file: its load step, list columns,
 * stored case mode, switch button, closing, and clicks in the table and field lists.
 * makeBrowsingWindow builds a shown window with People's fields listed. Tests then click through
 * real mouse events or call handlers directly. Several tests start a zero-delay timer before a
 * long handler, so their lambda runs inside one of the handler's yields, where they can observe
 * the busy pointer, held-back clicks and closing mid-preview. RecordingPrompts collects the
 * prompts and error reports a handler raises, and m_endCalls counts program ends.
 */
#include "entrytexts.h"
#include "form2.h"

#include "guardedhandler.h"
#include "programend.h"
#include "recordingprompts.h"
#include "schemabrowser.h"
#include "settingsstore.h"
#include "sqlitefixture.h"
#include "testenvironment.h"
#include "windowpointer.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class TestForm2 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadStep();
    void listColumns_data();
    void listColumns();
    void storedMode_data();
    void storedMode();
    void choosingModeWritesIndex();
    void switchShowsConnectionWindow();
    void switchWithoutConnectionWindowReports();
    void closingEndsProgram();
    void closingDuringPreviewEndsIt();
    void clickOnTableListsItsFields();
    void clickOnFieldPreviewsIt();
    void hourglassKeptWhilePreviewLoads();
    void clicksHeldBackWhileActionWorks();
    void failingActionRestoresPointer_data();
    void failingActionRestoresPointer();
    void failingClickShowsErrorReport_data();
    void failingClickShowsErrorReport();

private:
    // A loaded, shown window on a database with the tables People (Id, Name, City) and Orders (OrderNo, Total).
    std::unique_ptr<Form2> makeBrowsingWindow();
    // Finds a list by its object name; the result is null if no child has that name.
    QTreeWidget* list(Form2& form, const char* name) { return form.findChild<QTreeWidget*>(QLatin1String(name)); }
    void click(QTreeWidget* list, int row);

    // Kept for the whole run because the program-folder environment variable points at this
    // temporary folder.
    std::unique_ptr<QTemporaryDir> m_programDir;
    std::unique_ptr<SqliteFixture> m_db;
    QString m_path;
    // Counts runs of the program-end action set in initTestCase; init resets it so each test sees
    // only its own ends.
    int m_endCalls = 0;
};

void TestForm2::initTestCase()
{
    SqliteFixture::InstallDriverList();
    UsePrivateSettingsFolder();
    // No HAND-M.CUR: the window must load without it.
    m_programDir = std::make_unique<QTemporaryDir>();
    // Points the program folder at an empty temporary folder.
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_programDir->path()));
    // Each program end is counted instead of acted on, so tests can check that closing ended the
    // program exactly once.
    SetProgramEndAction([this] { ++m_endCalls; });
}

void TestForm2::init()
{
    ClearSettings();
    m_db = std::make_unique<SqliteFixture>();
    m_path = m_db->databasePath();
    m_endCalls = 0;
}

void TestForm2::cleanup()
{
    ResetProgramEnding();
    m_db.reset();
}

// Returns nullptr if the window never becomes exposed, and every caller checks the result with
// QVERIFY. ListView1_Click with People as the first table fills the field list and, as
// clickOnTableListsItsFields shows, previews the first field, Id.
std::unique_ptr<Form2> TestForm2::makeBrowsingWindow()
{
    SqliteFixture::exec(m_path, {"CREATE TABLE People (Id INTEGER, Name TEXT, City TEXT)",
                                 "INSERT INTO People VALUES (1, 'Anna', 'Graz'), (2, 'Bert', 'Linz'), (3, 'Cleo', 'Wels')",
                                 "CREATE TABLE Orders (OrderNo INTEGER, Total INTEGER)",
                                 "INSERT INTO Orders VALUES (501, 20), (502, 30)"});
    auto form = std::make_unique<Form2>([path = m_path] { return SqliteFixture::detailsFor(path); });
    form->Form_Load();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    ListUserTables(form->tableList(), form->details());
    form->ListView1_Click();
    return form;
}

// Clicks the centre of the row's rectangle on the viewport, so the list's own mouse handling
// starts the action, not a direct handler call. The row must be on screen for its rectangle to be
// usable.
void TestForm2::click(QTreeWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestForm2::loadStep()
{
    // Default connection details are enough here: loading must not need a database.
    Form2 form([] { return ConnectionDetails{}; });
    form.Form_Load();

    QCOMPARE(form.windowTitle(), QStringLiteral("Velquor"));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("Combo1"));
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QStringList captions;
    for (int i = 0; i < combo->count(); ++i)
        captions << combo->itemText(i);
    QCOMPARE(captions, (QStringList{"UPPER CASE", "lower case", "Proper Case", "Sentence case"}));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("PushButton1"))->text(), QStringLiteral("Start Changing"));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("PushButton5"))->text(),
             QStringLiteral("Switch SQL Server Database"));
    QCOMPARE(form.pointer()->kind(), PointerKind::Default);
}

void TestForm2::listColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("widths");

    QTest::newRow("table list") << "ListView1" << QStringList{"Table(s)"} << QList<int>{400};
    QTest::newRow("field list") << "ListView2" << QStringList{"Field(s)"} << QList<int>{140};
    // Both preview columns fit the list beside each other, its vertical scroll bar shown.
    QTest::newRow("preview list") << "ListView3" << QStringList{"First 100 Entries (Preview)", "After change"}
                                  << QList<int>{170, 140};
}

void TestForm2::listColumns()
{
    QFETCH(QString, name);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, widths);

    Form2 form([] { return ConnectionDetails{}; });
    form.Form_Load();
    auto* view = form.findChild<QTreeWidget*>(name);
    QVERIFY(view);
    QCOMPARE(view->columnCount(), headers.size());
    int total = 0;
    for (int column = 0; column < headers.size(); ++column) {
        QCOMPARE(view->headerItem()->text(column), headers[column]);
        QCOMPARE(view->columnWidth(column), widths[column]);
        total += widths[column];
    }
    // The columns together must fit the view less two pixels and a vertical scroll bar's width;
    // for the preview, 170 + 140 = 310 must not exceed width − 2 − scroll bar extent.
    QVERIFY2(total <= view->width() - 2 - view->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
             qPrintable(QString::number(view->width())));
    // The header's text is not cut: the user sees the whole caption.
    const int margins = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
    // Only the first column's caption is measured against its width, with a header margin on each
    // side.
    QVERIFY(view->header()->fontMetrics().horizontalAdvance(headers.first()) + margins <= widths.first());
    QCOMPARE(view->toolTip(), QStringLiteral("Move bar to right and out of window to reveal full names."));
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!view->rootIsDecorated());
}

void TestForm2::storedMode_data()
{
    QTest::addColumn<QString>("stored");  // null: nothing stored
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("written");

    // Any stored text other than "0" to "3" falls back to index 0, UPPER CASE, and "written" shows
    // the fallback is then stored as "0". With nothing stored, loading also writes "0".
    QTest::newRow("nothing stored") << QString() << "UPPER CASE" << "0";
    QTest::newRow("0") << "0" << "UPPER CASE" << "0";
    QTest::newRow("1") << "1" << "lower case" << "1";
    QTest::newRow("2") << "2" << "Proper Case" << "2";
    QTest::newRow("3") << "3" << "Sentence case" << "3";
    QTest::newRow("not a number") << "abc" << "UPPER CASE" << "0";
    QTest::newRow("out of range") << "9" << "UPPER CASE" << "0";
    QTest::newRow("negative") << "-1" << "UPPER CASE" << "0";
    QTest::newRow("empty text") << "" << "UPPER CASE" << "0";
}

void TestForm2::storedMode()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, written);

    // The null QString row stands for an absent setting, so nothing is written, while the
    // empty-text row writes "".
    if (!stored.isNull())
        WriteSetting(QStringLiteral("Combo1"), stored);
    Form2 form([] { return ConnectionDetails{}; });
    form.Form_Load();
    QCOMPARE(form.modeCaption(), shown);
    QCOMPARE(ReadSetting(QStringLiteral("Combo1")), written);
}

void TestForm2::choosingModeWritesIndex()
{
    Form2 form([] { return ConnectionDetails{}; });
    form.Form_Load();
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("Combo1"));
    // Each index change is written at once, not when the window closes.
    combo->setCurrentIndex(3);
    QCOMPARE(ReadSetting(QStringLiteral("Combo1")), QStringLiteral("3"));
    combo->setCurrentIndex(1);
    QCOMPARE(ReadSetting(QStringLiteral("Combo1")), QStringLiteral("1"));

    // The next start shows the last choice.
    Form2 again([] { return ConnectionDetails{}; });
    again.Form_Load();
    QCOMPARE(again.modeCaption(), QStringLiteral("lower case"));
}

void TestForm2::switchShowsConnectionWindow()
{
    RecordingPrompts prompts;
    QWidget connectionWindow;
    Form2 form([] { return ConnectionDetails{}; });
    form.setConnectionWindow(&connectionWindow);
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // With a connection window set, switching shows that window and hides this one, with no prompt
    // and no program end.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton5")), Qt::LeftButton);
    QVERIFY(connectionWindow.isVisible());
    QVERIFY(!form.isVisible());
    QCOMPARE(prompts.calls().size(), 0);
    QCOMPARE(m_endCalls, 0);
}

void TestForm2::switchWithoutConnectionWindowReports()
{
    RecordingPrompts prompts;
    Form2 form([] { return ConnectionDetails{}; });
    form.Form_Load();
    form.show();
    // Called directly, with no connection window set.
    form.PushButton5_Click();

    // Step 100 fails, the report names it, and the handler still goes on to hide the window.
    QCOMPARE(prompts.errorReports().size(), 1);
    QVERIFY(prompts.errorReports().first().contains(HandlerLocation(QStringLiteral("Form2.PushButton5_Click"))
                                                     + QStringLiteral("at line 100")));
    QVERIFY(!form.isVisible());
}

void TestForm2::closingEndsProgram()
{
    QWidget connectionWindow;
    Form2 form([] { return ConnectionDetails{}; });
    form.setConnectionWindow(&connectionWindow);
    form.Form_Load();
    form.show();
    // close() returns true, so the close is accepted. It runs the end action once and leaves
    // ProgramEnding true, and the connection window, never shown here, stays hidden.
    QVERIFY(form.close());
    QCOMPARE(m_endCalls, 1);
    QVERIFY(ProgramEnding());
    QVERIFY(!connectionWindow.isVisible());
}

void TestForm2::closingDuringPreviewEndsIt()
{
    std::unique_ptr<Form2> form = makeBrowsingWindow();
    QVERIFY(form);
    // Adds Ids 4 to 150, so the Id preview has more rows than its cap and yields while reading
    // them.
    SqliteFixture::exec(m_path, {"INSERT INTO People (Id, Name) WITH RECURSIVE c(x) AS (SELECT 4 UNION ALL SELECT x + 1 "
                                 "FROM c WHERE x < 150) SELECT x, 'Person ' || x FROM c"});
    // Closing is not held back while the preview works, and the preview stops at once.
    QTimer::singleShot(0, form.get(), [&] { form->close(); });
    form->ListView2_Click();
    QCOMPARE(m_endCalls, 1);
    QVERIFY(!form->isVisible());
    // Fewer than 100 entries shows the preview stopped before reaching its cap.
    QVERIFY(form->previewList().count() < 100);
}

void TestForm2::clickOnTableListsItsFields()
{
    std::unique_ptr<Form2> form = makeBrowsingWindow();
    QVERIFY(form);
    QCOMPARE(EntryTexts(form->tableList()), (QStringList{"People", "Orders"}));
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"Id", "Name", "City"}));
    QCOMPARE(EntryTexts(form->previewList()), (QStringList{"1", "2", "3"}));

    // Row 1 of the table list is Orders, so the field list must switch to Orders' fields, select
    // its first field and preview it.
    click(list(*form, "ListView1"), 1);
    QCOMPARE(form->tableList().selectedText(), QStringLiteral("Orders"));
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"OrderNo", "Total"}));
    QCOMPARE(form->fieldList().selectedText(), QStringLiteral("OrderNo"));
    QCOMPARE(EntryTexts(form->previewList()), (QStringList{"501", "502"}));
    QCOMPARE(form->pointer()->kind(), PointerKind::Default);
}

void TestForm2::clickOnFieldPreviewsIt()
{
    std::unique_ptr<Form2> form = makeBrowsingWindow();
    QVERIFY(form);
    // Row 2 of the field list is City; previewing it leaves the field list as it was.
    click(list(*form, "ListView2"), 2);
    QCOMPARE(EntryTexts(form->previewList()), (QStringList{"Graz", "Linz", "Wels"}));
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"Id", "Name", "City"}));
    QCOMPARE(form->pointer()->kind(), PointerKind::Default);
}

void TestForm2::hourglassKeptWhilePreviewLoads()
{
    std::unique_ptr<Form2> form = makeBrowsingWindow();
    QVERIFY(form);
    auto* button = form->findChild<QPushButton*>(QStringLiteral("PushButton1"));
    const QPoint over = button->rect().center();
    // Sends an enter event, then a move, to the button's centre, with the local, window and global
    // positions of the same point.
    auto hover = [&] {
        QEnterEvent enter(over, button->mapTo(form.get(), over), button->mapToGlobal(over));
        QCoreApplication::sendEvent(button, &enter);
        QTest::mouseMove(button, over);
    };

    bool delivered = false;
    PointerKind during = PointerKind::Default;
    Qt::CursorShape shapeDuring = Qt::ArrowCursor;
    // Runs inside one of the preview's yields.
    QTimer::singleShot(0, form.get(), [&] {
        hover();
        delivered = true;
        during = form->pointer()->kind();
        shapeDuring = form->cursor().shape();
    });
    form->ListView2_Click();
    QVERIFY(delivered);
    // During the preview, the hover does not replace the busy pointer, and the widget cursor is
    // the wait cursor.
    QCOMPARE(during, PointerKind::Busy);
    QCOMPARE(shapeDuring, Qt::WaitCursor);
    QCOMPARE(form->pointer()->kind(), PointerKind::Default);

    // Once the preview is done, the next movement over the button shows the hand.
    QTest::mouseMove(list(*form, "ListView1")->viewport(), QPoint(5, 5));
    hover();
    QCOMPARE(form->pointer()->kind(), PointerKind::Custom);
}

void TestForm2::clicksHeldBackWhileActionWorks()
{
    std::unique_ptr<Form2> form = makeBrowsingWindow();
    QVERIFY(form);
    bool clicked = false;
    // A click on another table inside the preview's yields must not start a second action.
    QTimer::singleShot(0, form.get(), [&] {
        click(list(*form, "ListView1"), 1);
        clicked = true;
    });
    form->ListView2_Click();
    QVERIFY(clicked);
    // The field and preview lists still show People after the preview returns, so the click made
    // inside the yield was not acted on, during or after the action.
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"Id", "Name", "City"}));
    QCOMPARE(EntryTexts(form->previewList()), (QStringList{"1", "2", "3"}));

    // Afterwards the same click works.
    click(list(*form, "ListView1"), 1);
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"OrderNo", "Total"}));
}

void TestForm2::failingActionRestoresPointer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("change");

    // Dropping People makes listing its fields fail, and dropping Id makes previewing fail because
    // Id is the field makeBrowsingWindow left selected.
    QTest::newRow("field listing, table dropped") << "ListView1" << "DROP TABLE People";
    QTest::newRow("preview, table dropped") << "ListView2" << "DROP TABLE People";
    QTest::newRow("preview, field dropped") << "ListView2" << "ALTER TABLE People DROP COLUMN Id";
}

void TestForm2::failingActionRestoresPointer()
{
    QFETCH(QString, action);
    QFETCH(QString, change);

    std::unique_ptr<Form2> form = makeBrowsingWindow();
    QVERIFY(form);
    SqliteFixture::exec(m_path, {change});
    // The handlers are called directly so their DbError reaches the test; through a real click, as
    // in failingClickShowsErrorReport, the error is reported instead.
    if (action == "ListView1")
        QVERIFY_THROWS_EXCEPTION(DbError, form->ListView1_Click());
    else
        QVERIFY_THROWS_EXCEPTION(DbError, form->ListView2_Click());

    // Even after a throw the pointer and cursor are back to default, and all three lists keep what
    // they showed before the failing action.
    QCOMPARE(form->pointer()->kind(), PointerKind::Default);
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(EntryTexts(form->tableList()), (QStringList{"People", "Orders"}));
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"Id", "Name", "City"}));
    QCOMPARE(EntryTexts(form->previewList()), (QStringList{"1", "2", "3"}));
    // The window is usable again: the hold is released.
    QVERIFY(!form->inputHold().active());
    click(list(*form, "ListView1"), 1);
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"OrderNo", "Total"}));
}

void TestForm2::failingClickShowsErrorReport_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("handler");

    // Row 0 of the table list is People and row 1 of the field list is Name; both reads fail once
    // People is dropped.
    QTest::newRow("table list") << "ListView1" << 0 << "Form2.ListView1_Click";
    QTest::newRow("field list") << "ListView2" << 1 << "Form2.ListView2_Click";
}

void TestForm2::failingClickShowsErrorReport()
{
    QFETCH(QString, listName);
    QFETCH(int, row);
    QFETCH(QString, handler);

    std::unique_ptr<Form2> form = makeBrowsingWindow();
    QVERIFY(form);
    RecordingPrompts prompts;
    SqliteFixture::exec(m_path, {"DROP TABLE People"});

    // A real click goes through the handler's error reporting, so no exception reaches the test.
    click(list(*form, qPrintable(listName)), row);
    QCOMPARE(prompts.errorReports().size(), 1);
    const QString report = prompts.errorReports().first();
    // The report must name the handler's location with step 100, and must carry SQLite's own "no
    // such table" message.
    QVERIFY2(report.contains(HandlerLocation(handler) + QStringLiteral("at line 100")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("no such table")), qPrintable(report));
    // The report is raised with the window as its parent.
    QCOMPARE(prompts.calls().first().parent, form.get());
    QCOMPARE(form->pointer()->kind(), PointerKind::Default);
    QCOMPARE(EntryTexts(form->fieldList()), (QStringList{"Id", "Name", "City"}));
    QCOMPARE(EntryTexts(form->previewList()), (QStringList{"1", "2", "3"}));
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
