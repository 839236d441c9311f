/*
 * Drives WindowFlow by hand instead of through start. The fields are filled directly, "Next >" is
 * PushButton3_Click on the connection window, and the way back is a mouse click on the change
 * window's PushButton5. The tests check what the change window lists after a move, and that moving
 * back and forth reuses the same Form2 without running its load step again. They also check that a
 * failed connection keeps the connection window up, and that closing the change window ends the
 * program once. The program folder is set once for the whole case rather than per test.
 */
#include "entrytexts.h"
#include "windowflow.h"

#include "form1.h"
#include "form2.h"
#include "guardedhandler.h"
#include "programend.h"
#include "recordinglauncher.h"
#include "recordingprompts.h"
#include "settingsstore.h"
#include "skinengine.h"
#include "sqlitefixture.h"
#include "testenvironment.h"
#include "windowpointer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {


// Text1 gets the server, Text9 the port, Text2 the user name, Text3 the password and Text4 the
// database.
void FillConnectionFields(Form1& form1, const QString& databasePath)
{
    const ConnectionDetails details = SqliteFixture::detailsFor(databasePath);
    form1.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(details.server);
    form1.findChild<QLineEdit*>(QStringLiteral("Text9"))->setText(details.port);
    form1.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(details.userName);
    form1.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(details.password);
    form1.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(details.database);
}

// sysdiagrams is created but never listed: the expected table list holds only Customers and
// Orders.
const QStringList kShopTables = {
    "CREATE TABLE Customers (CustomerID INTEGER, Name TEXT, City TEXT)",
    "INSERT INTO Customers VALUES (7, 'Anna', 'Graz'), (8, 'Bert', 'Linz')",
    "CREATE TABLE sysdiagrams (a INTEGER)",
    "CREATE TABLE Orders (OrderNo INTEGER, Total INTEGER)",
    "INSERT INTO Orders VALUES (501, 20)",
};

} // namespace

class TestWindowFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nextShowsChangeWindow();
    void switchAndNextAgainDoNotReload();
    void databaseWithoutTablesKeepsFieldLists();
    void unreachableDatabaseStaysOnConnectionWindow();
    void closingChangeWindowEndsProgram();
    void startupMovesOnWhenStoredDetailsWork_data();
    void startupMovesOnWhenStoredDetailsWork();

private:
    // Calls the click handler directly, while switchBack goes through a real mouse click.
    void next(WindowFlow& flow) { flow.connectionWindow().PushButton3_Click(); }
    void switchBack(WindowFlow& flow)
    {
        QTest::mouseClick(flow.changeWindow()->findChild<QPushButton*>(QStringLiteral("PushButton5")), Qt::LeftButton);
    }

    std::unique_ptr<QTemporaryDir> m_programDir;
    std::unique_ptr<SqliteFixture> m_db;
    std::unique_ptr<RecordingPrompts> m_prompts;
    std::unique_ptr<RecordingLauncher> m_launcher;
    int m_endCalls = 0;
};

// The program folder and the end action are set once here, because no test writes into the folder.
void TestWindowFlow::initTestCase()
{
    SqliteFixture::InstallDriverList();
    UsePrivateSettingsFolder();
    // An empty program folder: no skin, no splash, no hand pointer.
    m_programDir = std::make_unique<QTemporaryDir>();
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_programDir->path()));
    SetProgramEndAction([this] { ++m_endCalls; });
}

void TestWindowFlow::init()
{
    ClearSettings();
    m_db = std::make_unique<SqliteFixture>();
    m_prompts = std::make_unique<RecordingPrompts>();
    m_launcher = std::make_unique<RecordingLauncher>();
    m_endCalls = 0;
}

void TestWindowFlow::cleanup()
{
    ResetProgramEnding();
    m_launcher.reset();
    m_prompts.reset();
    m_db.reset();
}

void TestWindowFlow::nextShowsChangeWindow()
{
    const QString path = m_db->databasePath();
    SqliteFixture::exec(path, kShopTables);
    WindowFlow flow;
    FillConnectionFields(flow.connectionWindow(), path);
    flow.connectionWindow().show();
    QVERIFY(!flow.changeWindow());

    next(flow);
    Form2* form2 = flow.changeWindow();
    QVERIFY(form2);
    QVERIFY(form2->isVisible());
    QVERIFY(!flow.connectionWindow().isVisible());
    QCOMPARE(EntryTexts(form2->tableList()), (QStringList{"Customers", "Orders"}));
    QCOMPARE(EntryTexts(form2->fieldList()), (QStringList{"CustomerID", "Name", "City"}));
    // The first field is selected, and the preview shows that field's values for both rows.
    QCOMPARE(form2->fieldList().selectedText(), QStringLiteral("CustomerID"));
    QCOMPARE(EntryTexts(form2->previewList()), (QStringList{"7", "8"}));
    QCOMPARE(form2->windowTitle(), QStringLiteral("Velquor"));
    // Once the change window is shown, the pointer is back to Default and the input hold is
    // released.
    QCOMPARE(form2->pointer()->kind(), PointerKind::Default);
    QVERIFY(!form2->inputHold().active());
    QCOMPARE(m_prompts->calls().size(), 0);
}

void TestWindowFlow::switchAndNextAgainDoNotReload()
{
    const QString first = m_db->databasePath(QStringLiteral("first.db"));
    const QString second = m_db->databasePath(QStringLiteral("second.db"));
    SqliteFixture::exec(first, kShopTables);
    SqliteFixture::exec(second, {"CREATE TABLE Invoices (InvoiceNo INTEGER, Amount INTEGER)",
                                 "INSERT INTO Invoices VALUES (9001, 5)"});
    WindowFlow flow;
    FillConnectionFields(flow.connectionWindow(), first);
    flow.connectionWindow().show();
    next(flow);
    Form2* form2 = flow.changeWindow();
    QVERIFY(form2);
    auto* combo = form2->findChild<QComboBox*>(QStringLiteral("Combo1"));
    // Four modes after the first load; the count is compared again after the second "Next >".
    QCOMPARE(combo->count(), 4);

    switchBack(flow);
    QVERIFY(flow.connectionWindow().isVisible());
    QVERIFY(!form2->isVisible());
    // A load step run again would read this and fill the mode list a second time.
    WriteSetting(QStringLiteral("Combo1"), QStringLiteral("2"));
    flow.connectionWindow().findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(second);

    next(flow);
    // The same Form2 object comes back; no new one is created.
    QCOMPARE(flow.changeWindow(), form2);
    QVERIFY(form2->isVisible());
    QVERIFY(!flow.connectionWindow().isVisible());
    // The count is still four, so the mode list was not filled a second time, even though the
    // tables, fields and preview now show the second database.
    QCOMPARE(combo->count(), 4);
    QCOMPARE(form2->modeCaption(), QStringLiteral("UPPER CASE"));
    QCOMPARE(EntryTexts(form2->tableList()), QStringList{"Invoices"});
    QCOMPARE(EntryTexts(form2->fieldList()), (QStringList{"InvoiceNo", "Amount"}));
    QCOMPARE(EntryTexts(form2->previewList()), QStringList{"9001"});
    QCOMPARE(m_prompts->calls().size(), 0);
}

void TestWindowFlow::databaseWithoutTablesKeepsFieldLists()
{
    const QString shop = m_db->databasePath(QStringLiteral("shop.db"));
    const QString empty = m_db->databasePath(QStringLiteral("empty.db"));
    SqliteFixture::exec(shop, kShopTables);
    // This database holds only a table named MySystemLog and a view, and its table list comes out
    // empty.
    SqliteFixture::exec(empty, {"CREATE TABLE MySystemLog (a INTEGER)", "CREATE VIEW Report AS SELECT 1 AS one"});
    WindowFlow flow;
    FillConnectionFields(flow.connectionWindow(), shop);
    flow.connectionWindow().show();
    next(flow);
    switchBack(flow);

    flow.connectionWindow().findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(empty);
    next(flow);
    Form2* form2 = flow.changeWindow();
    QVERIFY(form2->isVisible());
    QCOMPARE(form2->tableList().count(), 0);
    // With no table to pick, the field and preview lists keep the first database's contents.
    QCOMPARE(EntryTexts(form2->fieldList()), (QStringList{"CustomerID", "Name", "City"}));
    QCOMPARE(EntryTexts(form2->previewList()), (QStringList{"7", "8"}));
    QCOMPARE(m_prompts->calls().size(), 0);
}

void TestWindowFlow::unreachableDatabaseStaysOnConnectionWindow()
{
    WindowFlow flow;
    // A database in a folder that does not exist can be neither opened nor created.
    FillConnectionFields(flow.connectionWindow(), m_db->folder() + QStringLiteral("/missing-folder/none.db"));
    flow.connectionWindow().show();
    next(flow);
    QVERIFY(flow.connectionWindow().isVisible());
    // A failed connection creates no change window.
    QVERIFY(!flow.changeWindow());
    QCOMPARE(m_prompts->calls().size(), 0);
}

void TestWindowFlow::closingChangeWindowEndsProgram()
{
    const QString path = m_db->databasePath();
    SqliteFixture::exec(path, kShopTables);
    WindowFlow flow;
    FillConnectionFields(flow.connectionWindow(), path);
    flow.connectionWindow().show();
    next(flow);
    // close() returns true, so the close was accepted, and the end action ran exactly once.
    QVERIFY(flow.changeWindow()->close());
    QCOMPARE(m_endCalls, 1);
    // The hidden connection window does not come back.
    QVERIFY(!flow.connectionWindow().isVisible());
    // After closing, the change window stays in the flow, hidden.
    QVERIFY(!flow.changeWindow()->isVisible());
}

void TestWindowFlow::startupMovesOnWhenStoredDetailsWork_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("database opens") << true;
    QTest::newRow("database in a missing folder") << false;
}

void TestWindowFlow::startupMovesOnWhenStoredDetailsWork()
{
    QFETCH(bool, reachable);

    // The unreachable row uses a path in a missing folder, which the driver cannot create.
    const QString path = reachable ? m_db->databasePath() : m_db->folder() + QStringLiteral("/missing-folder/none.db");
    if (reachable)
        SqliteFixture::exec(path, kShopTables);
    const ConnectionDetails details = SqliteFixture::detailsFor(path);
    WriteSetting(QStringLiteral("MSServer"), details.server);
    WriteSetting(QStringLiteral("MSUser"), details.userName);
    WriteSetting(QStringLiteral("MSPassword"), details.password);
    WriteSetting(QStringLiteral("MSDatabase"), details.database);

    WindowFlow flow;
    // With no x/o.cjs in the empty program folder, the skin step does not call this engine.
    ShippedSkinEngine skin;
    flow.start(skin);
    QCOMPARE(flow.connectionWindow().isVisible(), !reachable);
    QCOMPARE(flow.changeWindow() != nullptr, reachable);
    if (reachable) {
        QVERIFY(flow.changeWindow()->isVisible());
        QCOMPARE(EntryTexts(flow.changeWindow()->fieldList()), (QStringList{"CustomerID", "Name", "City"}));
    }
    QCOMPARE(m_prompts->calls().size(), 0);
}

QTEST_MAIN(TestWindowFlow)
#include "tst_windowflow.moc"
