/*
 * Tests how database tables are chosen and shown in a ReportList built on a QTreeWidget.
 * IsListedTable decides which catalogue rows count as user tables, and ListUserTables fills the
 * list from a SQLite file that each test builds. TableListText turns a schema and a name into the
 * text shown, and SelectedTable with QuoteTable read back the table of the selected entry. Each
 * test gets a fresh database fixture and widget from init, and cleanup destroys them again, so no
 * test sees another's tables or entries. Results are checked both through the list and directly on
 * the widget's items.
 */
#include "entrytexts.h"
#include "database.h"
#include "reportlist.h"
#include "schemabrowser.h"
#include "sqlitefixture.h"
#include "testenvironment.h"

#include <QTreeWidget>
#include <QtTest>

#include <memory>

class TestTableListing : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test, unlike init, which runs before each test.
    void initTestCase();
    void init();
    void cleanup();

    void isListedTable_data();
    void isListedTable();
    void listsUserTables_data();
    void listsUserTables();
    void secondListingNotDoubled();
    void firstEntrySelected();
    void failedConnectionKeepsList();
    void entryTextShowsOtherSchemas_data();
    void entryTextShowsOtherSchemas();
    void entryCarriesItsTable();

private:
    // Recreated by init for every test, so each test starts from a database with no tables of its
    // own.
    std::unique_ptr<SqliteFixture> m_db;
    // Owned here; each test builds its ReportList on top of it and checks the items it shows.
    std::unique_ptr<QTreeWidget> m_widget;
};

void TestTableListing::initTestCase()
{
    SqliteFixture::InstallDriverList();
    UsePrivateSettingsFolder();
}

void TestTableListing::init()
{
    m_db = std::make_unique<SqliteFixture>();
    m_widget = std::make_unique<QTreeWidget>();
}

void TestTableListing::cleanup()
{
    // The widget goes first, in reverse of the order init made the two.
    m_widget.reset();
    m_db.reset();
}

void TestTableListing::isListedTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("listed");

    // A row is listed only when its type is exactly "TABLE", with no change of case and no spaces,
    // and its name holds no run of the letters s, y, s in any case and at any place. "S_Y_S" is
    // listed because its letters are apart, while "easysales" is not.
    QTest::newRow("plain user table") << "Sales" << "TABLE" << true;
    QTest::newRow("letters apart") << "S_Y_S" << "TABLE" << true;
    QTest::newRow("server's own diagram table") << "sysdiagrams" << "TABLE" << false;
    QTest::newRow("SYS inside, mixed case") << "MySystemLog" << "TABLE" << false;
    QTest::newRow("SYS at the end") << "easysales" << "TABLE" << false;
    QTest::newRow("SYS at the start") << "Systems" << "TABLE" << false;
    QTest::newRow("upper case SYS") << "AUDITSYS" << "TABLE" << false;
    QTest::newRow("view") << "Sales" << "VIEW" << false;
    QTest::newRow("system table") << "Sales" << "SYSTEM TABLE" << false;
    QTest::newRow("type in lower case") << "Sales" << "table" << false;
    QTest::newRow("type with trailing space") << "Sales" << "TABLE " << false;
    QTest::newRow("synonym") << "Sales" << "SYNONYM" << false;
}

void TestTableListing::isListedTable()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, listed);

    // Only the name and the type are given, so these alone decide the result in each row.
    QCOMPARE(IsListedTable(CatalogueRow{name, type}), listed);
}

void TestTableListing::listsUserTables_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("expected");

    // Of the five tables, only Sales and S_Y_S get past the name filter, and they stay in the
    // order they were created.
    QTest::newRow("names with SYS left out")
        << QStringList{"CREATE TABLE sysdiagrams (a INTEGER)", "CREATE TABLE Sales (a INTEGER)",
                       "CREATE TABLE MySystemLog (a INTEGER)", "CREATE TABLE easysales (a INTEGER)",
                       "CREATE TABLE S_Y_S (a INTEGER)"}
        << QStringList{"Sales", "S_Y_S"};
    // Created out of alphabetical order: the listing must not sort.
    QTest::newRow("catalogue order kept")
        << QStringList{"CREATE TABLE Zebra (a INTEGER)", "CREATE TABLE Apple (a INTEGER)",
                       "CREATE TABLE Mango (a INTEGER)"}
        << QStringList{"Zebra", "Apple", "Mango"};
    // A view is left out whether it reads a table or selects nothing but a constant.
    QTest::newRow("views never listed")
        << QStringList{"CREATE TABLE Orders (a INTEGER)", "CREATE VIEW OrderView AS SELECT a FROM Orders",
                       "CREATE VIEW Plain AS SELECT 1 AS one"}
        << QStringList{"Orders"};
    // The expected texts carry no quotes or brackets: names appear exactly as stored, including a
    // bracket, a space, a non-ASCII letter and an apostrophe.
    QTest::newRow("names as stored, odd characters kept")
        << QStringList{"CREATE TABLE \"Odd]Name\" (a INTEGER)", "CREATE TABLE \"Kunden Übersicht\" (a INTEGER)",
                       "CREATE TABLE \"O'Brien\" (a INTEGER)"}
        << QStringList{"Odd]Name", "Kunden Übersicht", "O'Brien"};
    // Even with no tables, the earlier entry must be cleared, leaving the list empty.
    QTest::newRow("no tables at all") << QStringList{} << QStringList{};
}

void TestTableListing::listsUserTables()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, expected);

    const QString path = m_db->databasePath();
    // Every statement runs against the file at path before the listing opens it.
    SqliteFixture::exec(path, statements);
    ReportList list(m_widget.get());
    // Entries from an earlier database must go.
    list.append(QStringLiteral("Earlier"));

    ListUserTables(list, SqliteFixture::detailsFor(path));
    QCOMPARE(EntryTexts(list), expected);
}

void TestTableListing::secondListingNotDoubled()
{
    const QString path = m_db->databasePath();
    SqliteFixture::exec(path, {"CREATE TABLE Sales (a INTEGER)", "CREATE TABLE Orders (a INTEGER)"});
    ReportList list(m_widget.get());
    // Listing the same database twice must replace the entries, not append to them: two tables
    // give two entries.
    ListUserTables(list, SqliteFixture::detailsFor(path));
    ListUserTables(list, SqliteFixture::detailsFor(path));
    QCOMPARE(EntryTexts(list), (QStringList{"Sales", "Orders"}));
}

void TestTableListing::firstEntrySelected()
{
    const QString path = m_db->databasePath();
    // sysdiagrams is created first but filtered out, so the first listed entry, and the selected
    // one, is Sales.
    SqliteFixture::exec(path, {"CREATE TABLE sysdiagrams (a INTEGER)", "CREATE TABLE Sales (a INTEGER)",
                               "CREATE TABLE Orders (a INTEGER)"});
    ReportList list(m_widget.get());
    ListUserTables(list, SqliteFixture::detailsFor(path));

    QCOMPARE(list.selectedText(), QStringLiteral("Sales"));
    // Exactly one item is selected, and it is also the current item, at the top.
    QCOMPARE(m_widget->selectedItems().size(), 1);
    QCOMPARE(m_widget->currentItem(), m_widget->topLevelItem(0));
}

void TestTableListing::failedConnectionKeepsList()
{
    const QString path = m_db->databasePath();
    SqliteFixture::exec(path, {"CREATE TABLE Sales (a INTEGER)", "CREATE TABLE Orders (a INTEGER)"});
    ReportList list(m_widget.get());
    ListUserTables(list, SqliteFixture::detailsFor(path));
    // Moves the current entry off the first one, so the checks below show whether the failed
    // listing touched the selection.
    m_widget->setCurrentItem(m_widget->topLevelItem(1));

    // The file lies under a folder that does not exist, so opening it fails.
    const QString unreachable = m_db->folder() + QStringLiteral("/missing-folder/none.db");
    QVERIFY_THROWS_EXCEPTION(DbError, ListUserTables(list, SqliteFixture::detailsFor(unreachable)));
    // The earlier listing survives the failure, both its entries and its selection.
    QCOMPARE(EntryTexts(list), (QStringList{"Sales", "Orders"}));
    QCOMPARE(list.selectedText(), QStringLiteral("Orders"));
}

void TestTableListing::entryTextShowsOtherSchemas_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("defaultSchema");
    QTest::addColumn<QString>("text");

    // The text is the bare name only when the schema equals the default schema. Otherwise it is
    // the schema, a dot and the name, so "sales" and "Customer" under the default "dbo" give
    // "sales.Customer".
    QTest::newRow("default schema stays bare") << "dbo" << "Customer" << "dbo" << "Customer";
    QTest::newRow("other schema shown") << "sales" << "Customer" << "dbo" << "sales.Customer";
    QTest::newRow("user's own default schema") << "sales" << "Customer" << "sales" << "Customer";
    QTest::newRow("dbo when the default is another") << "dbo" << "Customer" << "sales" << "dbo.Customer";
    // With both schema and default empty they are equal, so only the name is shown.
    QTest::newRow("engine without schemas") << "" << "Customer" << "" << "Customer";
    // Schemas compare exactly: a case-sensitive database may hold both.
    QTest::newRow("schema differing in case") << "Sales" << "T" << "sales" << "Sales.T";
    // Dots inside the parts are not escaped, so schema "a.b" with name "c.d" reads "a.b.c.d", the
    // same text that other splits of it would give.
    QTest::newRow("dot inside a name") << "a.b" << "c.d" << "dbo" << "a.b.c.d";
}

void TestTableListing::entryTextShowsOtherSchemas()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, defaultSchema);
    QFETCH(QString, text);
    QCOMPARE(TableListText(TableName(schema, name), defaultSchema), text);
}

// The list's text is for the eye; the table a run or a preview uses comes from the entry itself,
// so a dot in a name never splits it, and two equal texts never name one table.
void TestTableListing::entryCarriesItsTable()
{
    ReportList list(m_widget.get());
    // The second argument gives the entry its own schema and name, apart from its text.
    list.append(QStringLiteral("a.b.c.d"), QStringList{QStringLiteral("a.b"), QStringLiteral("c.d")});
    list.append(QStringLiteral("Orders"), QStringList{QStringLiteral("dbo"), QStringLiteral("Orders")});
    list.append(QStringLiteral("x.y"));
    // No line here selects an entry, yet the first one is read, so the test expects appending to
    // leave the first entry selected.
    QCOMPARE(SelectedTable(list), TableName(QStringLiteral("a.b"), QStringLiteral("c.d")));
    // QuoteTable brackets the schema and the name separately and joins them with a dot, so the
    // dots inside stay within each bracket.
    QCOMPARE(QuoteTable(SelectedTable(list)), QStringLiteral("[a.b].[c.d]"));
    // Deselect before selecting, so that exactly one entry stays selected.
    m_widget->topLevelItem(0)->setSelected(false);
    m_widget->topLevelItem(1)->setSelected(true);
    // The text "Orders" has no schema in it, but the entry's own table supplies "dbo".
    QCOMPARE(QuoteTable(SelectedTable(list)), QStringLiteral("[dbo].[Orders]"));
    m_widget->topLevelItem(1)->setSelected(false);
    m_widget->topLevelItem(2)->setSelected(true);
    // An entry without a table of its own is a bare name, whatever it holds.
    QCOMPARE(SelectedTable(list), TableName(QString(), QStringLiteral("x.y")));
    // An empty schema adds no part, so only "[x.y]" is produced.
    QCOMPARE(QuoteTable(SelectedTable(list)), QStringLiteral("[x.y]"));
    m_widget->topLevelItem(2)->setSelected(false);
    // With nothing selected there is no table to read, and SelectedTable throws Failure.
    QVERIFY_THROWS_EXCEPTION(Failure, SelectedTable(list));
}

QTEST_MAIN(TestTableListing)
#include "tst_tablelisting.moc"
