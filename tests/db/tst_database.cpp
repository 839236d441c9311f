/*
 * Integration tests for DbConnection, DbRecordSet and DbBulkStatement against a SQLite file, with
 * connection strings built by BuildConnectionString from SqliteFixture::detailsFor. initTestCase
 * installs the fixture's driver list once. init gives each test a new fixture holding a three-row
 * Customers table in which row 2 has a null Name and row 3 a null City, and cleanup destroys that
 * fixture. SqliteFixture::exec and column take only the database path, so tests use them to set up
 * and read back rows apart from the connection under test. Expected failures are caught as DbError
 * through DbErrorOf and checked by their description.
 */
#include "bulkstatement.h"
#include "database.h"
#include "sqlitefixture.h"
#include "sqltext.h"

#include <QSqlDatabase>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Runs the action and gives the description of the DbError it raised; nothing when it raised none.
template <typename Action>
std::optional<QString> DbErrorOf(Action action)
{
    // Calls the action once and catches only DbError; any other exception leaves this function.
    try {
        action();
    } catch (const DbError& error) {
        return error.description();
    }
    return std::nullopt;
}

} // namespace

// The data-access layer against SQLite through unixODBC and Qt's ODBC driver.
class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensAndExecutes();
    void connectionIsReleased();
    void catalogueListsTablesAndViews();
    void catalogueOrder();
    void failuresCarryTheDriversText_data();
    void failuresCarryTheDriversText();
    void staticCountBeforeFirstRow_data();
    void staticCountBeforeFirstRow();
    void forwardOnlyReadsAsItMoves();
    void fieldsOnlyReadsNoRow();
    void reopenForgetsThePreviousSelect();
    void nullIsInvalid();
    void valueAsText_data();
    void valueAsText();
    void boundValuesRoundTrip();
    void reusedStatementTakesTextsOfAnyLength();
    void dbmsName();

private:
    // Owned by each test: created in init and reset in cleanup, so no table or row carries over
    // from one test to the next.
    std::unique_ptr<SqliteFixture> m_fixture;
    // The current fixture's database path, cached in init for detailsFor, exec and column.
    QString m_path;
};

void TestDatabase::initTestCase()
{
    // Runs once, before any test opens a connection.
    SqliteFixture::InstallDriverList();
}

void TestDatabase::init()
{
    m_fixture = std::make_unique<SqliteFixture>();
    m_path = m_fixture->databasePath();
    SqliteFixture::exec(m_path, {
        QStringLiteral("CREATE TABLE Customers (Id INTEGER, Name TEXT, City TEXT)"),
        QStringLiteral("INSERT INTO Customers VALUES (1, 'anna', 'Oslo'), (2, NULL, 'Rome'), (3, 'carl', NULL)"),
    });
}

void TestDatabase::cleanup()
{
    m_fixture.reset();
}

// Checks isOpen around open and close, then reads back through the fixture that the UPDATE was
// committed; row 3's null City comes back as an invalid QVariant.
void TestDatabase::opensAndExecutes()
{
    DbConnection connection;
    QVERIFY(!connection.isOpen());
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    QVERIFY(connection.isOpen());
    connection.execute(QStringLiteral("UPDATE Customers SET City = 'Bern' WHERE Id = 1"));
    connection.close();
    QVERIFY(!connection.isOpen());
    QCOMPARE(SqliteFixture::column(m_path, QStringLiteral("SELECT City FROM Customers ORDER BY Id")),
             (QVariantList{QStringLiteral("Bern"), QStringLiteral("Rome"), QVariant()}));
}

// An open connection adds one Qt connection name. Leaving the block destroys records and then
// connection, in reverse declaration order, and the name list must be exactly as it was before.
void TestDatabase::connectionIsReleased()
{
    const QStringList before = QSqlDatabase::connectionNames();
    {
        DbConnection connection;
        connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
        DbRecordSet records;
        records.open(QStringLiteral("SELECT Name FROM Customers"), connection, DbRecordSet::Cursor::ForwardOnly);
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 1);
    }
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

// Results are collected into a map by name, so catalogue order does not matter here;
// catalogueOrder checks the order.
void TestDatabase::catalogueListsTablesAndViews()
{
    SqliteFixture::exec(m_path, {QStringLiteral("CREATE VIEW RomeCustomers AS SELECT * FROM Customers WHERE City = 'Rome'")});
    DbConnection connection;
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    QMap<QString, QString> types;
    for (const CatalogueRow& row : connection.tableCatalogue())
        types.insert(row.name, row.type);
    QCOMPARE(types.value(QStringLiteral("Customers")), QStringLiteral("TABLE"));
    QCOMPARE(types.value(QStringLiteral("RomeCustomers")), QStringLiteral("VIEW"));
}

void TestDatabase::catalogueOrder()
{
    // The layer hands on the driver's order unchanged; SQLite's driver lists in creation order,
    // tables and views mixed, names exactly as created.
    SqliteFixture::exec(m_path, {
        QStringLiteral("CREATE TABLE zeta (a TEXT)"),
        QStringLiteral("CREATE VIEW Alpha AS SELECT 1 AS x"),
        QStringLiteral("CREATE TABLE \"Beta Table\" (a TEXT)"),
        QStringLiteral("CREATE TABLE \"we]ird\" (a TEXT)"),
    });
    DbConnection connection;
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    QStringList listed;
    for (const CatalogueRow& row : connection.tableCatalogue())
        listed << row.type + QLatin1Char(':') + row.name;
    // Customers comes first because init creates it before this test's own tables.
    QCOMPARE(listed, (QStringList{"TABLE:Customers", "TABLE:zeta", "VIEW:Alpha", "TABLE:Beta Table", "TABLE:we]ird"}));
}

// The operation column picks which call fails. For open, the statement and driver text are empty;
// since contains("") is always true, only a non-blank description is required for that row.
void TestDatabase::failuresCarryTheDriversText_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("driverText");

    QTest::newRow("select from a missing table")
        << "select" << "SELECT * FROM NoSuchTable" << "no such table";
    QTest::newRow("execute a syntax error") << "execute" << "UPDATE SET x" << "syntax error";
    QTest::newRow("execute on a missing column")
        << "execute" << "UPDATE Customers SET Nope = 1" << "no such column";
    QTest::newRow("open in a missing folder") << "open" << "" << "";
}

void TestDatabase::failuresCarryTheDriversText()
{
    QFETCH(QString, operation);
    QFETCH(QString, statement);
    QFETCH(QString, driverText);

    DbConnection connection;
    std::optional<QString> failure;
    if (operation == "open") {
        // The folders in this path do not exist, so the open fails before any statement runs.
        const QString missing = m_fixture->folder() + QStringLiteral("/no/such/folder/x.db");
        failure = DbErrorOf([&] { connection.open(BuildConnectionString(SqliteFixture::detailsFor(missing))); });
        // A failed open must leave the connection closed.
        QVERIFY(!connection.isOpen());
    } else {
        connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
        if (operation == "execute") {
            failure = DbErrorOf([&] { connection.execute(statement); });
        } else {
            DbRecordSet records;
            failure = DbErrorOf([&] { records.open(statement, connection, DbRecordSet::Cursor::Static); });
        }
    }
    QVERIFY2(failure.has_value(), "no DbError raised");
    QVERIFY(!failure->trimmed().isEmpty());
    // The driver's words are matched case-insensitively, and the full description is printed on
    // failure.
    QVERIFY2(failure->contains(driverText, Qt::CaseInsensitive), qPrintable(*failure));
}

void TestDatabase::staticCountBeforeFirstRow_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<int>("count");

    QTest::newRow("all rows") << "SELECT Name FROM Customers" << 3;
    QTest::newRow("no row") << "SELECT Name FROM Customers WHERE Id > 100" << 0;
    QTest::newRow("one row") << "SELECT Name FROM Customers WHERE Id = 2" << 1;
}

// A static cursor knows its count before the first move and keeps it after the walk, and eof is
// already true for an empty result. Moving past the end raises DbError.
void TestDatabase::staticCountBeforeFirstRow()
{
    QFETCH(QString, select);
    QFETCH(int, count);

    DbConnection connection;
    connection.setCursorLocation(3);
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    DbRecordSet records;
    records.open(select, connection, DbRecordSet::Cursor::Static);
    QCOMPARE(records.recordCount(), qsizetype(count));
    QCOMPARE(records.eof(), count == 0);
    int seen = 0;
    for (; !records.eof(); records.moveNext())
        ++seen;
    QCOMPARE(seen, count);
    QCOMPARE(records.recordCount(), qsizetype(count));
    QVERIFY(DbErrorOf([&] { records.moveNext(); }).has_value());
}

// A forward-only cursor cannot report a count, so recordCount raises DbError. The rows still
// arrive in order, with row 2's null Name turned into empty text, giving "2=". Reading a value at
// eof raises as well.
void TestDatabase::forwardOnlyReadsAsItMoves()
{
    DbConnection connection;
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    DbRecordSet records;
    records.open(QStringLiteral("SELECT Id, Name FROM Customers ORDER BY Id"), connection,
                 DbRecordSet::Cursor::ForwardOnly);
    QVERIFY(DbErrorOf([&] { records.recordCount(); }).has_value());
    QStringList seen;
    for (; !records.eof(); records.moveNext())
        seen << records.value(0).toString() + QLatin1Char('=') + ValueAsText(records.value(1));
    QCOMPARE(seen, (QStringList{"1=anna", "2=", "3=carl"}));
    QVERIFY(DbErrorOf([&] { records.value(0); }).has_value());
}

// FieldsOnly opens with eof already true and no readable row, yet the field count and names are
// there; an index past the last field raises DbError.
void TestDatabase::fieldsOnlyReadsNoRow()
{
    DbConnection connection;
    connection.setMode(3);
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    DbRecordSet records;
    records.open(QStringLiteral("SELECT * FROM Customers"), connection, DbRecordSet::Cursor::FieldsOnly);
    QVERIFY(records.eof());
    QCOMPARE(records.fieldCount(), 3);
    QCOMPARE(records.fieldName(0), QStringLiteral("Id"));
    QCOMPARE(records.fieldName(1), QStringLiteral("Name"));
    QCOMPARE(records.fieldName(2), QStringLiteral("City"));
    QVERIFY(DbErrorOf([&] { records.fieldName(3); }).has_value());
    QVERIFY(DbErrorOf([&] { records.value(0); }).has_value());

    // Names also come for a table without a single row.
    SqliteFixture::exec(m_path, {QStringLiteral("CREATE TABLE Empty (\"First Field\" TEXT, Second INTEGER)")});
    // The same record set is reopened without close, and names with a space come back exactly as
    // created.
    records.open(QStringLiteral("SELECT * FROM [Empty]"), connection, DbRecordSet::Cursor::FieldsOnly);
    QCOMPARE(records.fieldCount(), 2);
    QCOMPARE(records.fieldName(0), QStringLiteral("First Field"));
    QCOMPARE(records.fieldName(1), QStringLiteral("Second"));
}

// A second open replaces the first result completely, leaving one field and one row; after close,
// even eof raises DbError.
void TestDatabase::reopenForgetsThePreviousSelect()
{
    DbConnection connection;
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    DbRecordSet records;
    records.open(QStringLiteral("SELECT Id, Name, City FROM Customers"), connection, DbRecordSet::Cursor::Static);
    records.open(QStringLiteral("SELECT City FROM Customers WHERE Id = 1"), connection, DbRecordSet::Cursor::Static);
    QCOMPARE(records.fieldCount(), 1);
    QCOMPARE(records.recordCount(), qsizetype(1));
    QCOMPARE(records.value(0).toString(), QStringLiteral("Oslo"));
    records.close();
    QVERIFY(DbErrorOf([&] { records.eof(); }).has_value());
}

// Each cursor kind gets its own connection. A null may come back as either an invalid or a null
// QVariant, and ValueAsText maps both to empty text.
void TestDatabase::nullIsInvalid()
{
    for (const auto cursor : {DbRecordSet::Cursor::Static, DbRecordSet::Cursor::ForwardOnly}) {
        DbConnection connection;
        connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
        DbRecordSet records;
        records.open(QStringLiteral("SELECT Name FROM Customers WHERE Id = 2"), connection, cursor);
        QVERIFY(!records.eof());
        const QVariant value = records.value(0);
        QVERIFY(!value.isValid() || value.isNull());
        QCOMPARE(ValueAsText(value), QString());
    }
}

void TestDatabase::valueAsText_data()
{
    QTest::addColumn<QString>("text");
    // SQLite's ODBC driver mangles surrogate pairs inside statement text (not in bound values
    // or results), so text outside the BMP is stored through a bound value only.
    QTest::addColumn<bool>("alsoAsLiteral");

    QTest::newRow("plain") << "Hello" << true;
    QTest::newRow("empty text, not null") << "" << true;
    QTest::newRow("single quotes") << "O'Brien's 'quoted'" << true;
    QTest::newRow("double quotes and brackets") << "say \"hi\" [x]" << true;
    QTest::newRow("Latin accents") << QString::fromUtf8("Ærøskøbing café") << true;
    QTest::newRow("Cyrillic and Greek") << QString::fromUtf8("Москва Αθήνα") << true;
    QTest::newRow("outside the BMP") << QString::fromUtf8("𐐷") << false;
    QTest::newRow("mixed with surrogates and quotes") << QString::fromUtf8("a𐐷b😀'c") << false;
    QTest::newRow("leading and trailing spaces") << "  padded  " << true;
    QTest::newRow("longer than a read buffer") << QString(3000, QLatin1Char('x')) + QString::fromUtf8("𐐷") << false;
}

// The rows are written through a first connection that is destroyed before a second one reads
// them. Row 1 is always the bound value and row 2 the quoted literal when allowed, hence a count
// of 1 or 2. Each value must be non-null, so empty text stays distinct from null.
void TestDatabase::valueAsText()
{
    QFETCH(QString, text);
    QFETCH(bool, alsoAsLiteral);

    SqliteFixture::exec(m_path, {QStringLiteral("CREATE TABLE Texts (Id INTEGER, Value TEXT)")});
    {
        DbConnection connection;
        connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
        connection.execute(QStringLiteral("INSERT INTO Texts VALUES (1, ?)"), {text});
        // QuoteLiteral doubles any single quotes, so the text can be placed into the statement
        // through arg.
        if (alsoAsLiteral)
            connection.execute(QStringLiteral("INSERT INTO Texts VALUES (2, %1)").arg(QuoteLiteral(text)));
    }
    DbConnection connection;
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    DbRecordSet records;
    records.open(QStringLiteral("SELECT Value FROM Texts ORDER BY Id"), connection, DbRecordSet::Cursor::Static);
    QCOMPARE(records.recordCount(), qsizetype(alsoAsLiteral ? 2 : 1));
    for (; !records.eof(); records.moveNext()) {
        const QVariant value = records.value(0);
        QVERIFY(value.isValid() && !value.isNull());
        QCOMPARE(ValueAsText(value), text);
    }
}

void TestDatabase::boundValuesRoundTrip()
{
    // One bound value combines a quote, a character outside the BMP and a trailing space.
    const QString text = QString::fromUtf8("it's 𐐷 ");
    DbConnection connection;
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    connection.execute(QStringLiteral("UPDATE Customers SET Name = ? WHERE Name = ?"),
                       {text, QStringLiteral("carl")});
    QCOMPARE(SqliteFixture::column(m_path, QStringLiteral("SELECT Name FROM Customers WHERE Id = 3")),
             QVariantList{text});
    // Row 1 is read back as well, to show that the bound "carl" in the WHERE clause matched only
    // row 3.
    QCOMPARE(SqliteFixture::column(m_path, QStringLiteral("SELECT Name FROM Customers WHERE Id = 1")),
             QVariantList{QStringLiteral("anna")});
}

// One prepared statement executed again and again with texts longer and shorter than the one
// before (its buffers grow, and a long text is declared anew): each arrives whole.
void TestDatabase::reusedStatementTakesTextsOfAnyLength()
{
    // The lengths rise and fall in turn and end at 0 again, so the one statement is reused both
    // after shorter and after longer texts.
    const QList<int> lengths{0, 1, 64, 65, 3999, 4000, 4001, 4002, 2, 100000, 100001, 125002, 125003, 7, 0};
    DbConnection connection;
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    connection.execute(QStringLiteral("CREATE TABLE Long (Id INTEGER, Body TEXT)"));
    QStringList sent;
    {
        // The statement is scoped to the loop's block, so it ends before the table is read back.
        DbBulkStatement insert(connection, QStringLiteral("INSERT INTO Long (Id, Body) VALUES (?, ?)"));
        for (int i = 0; i < lengths.size(); ++i) {
            QString text;
            for (int c = 0; c < lengths[i]; ++c)
                text += QChar(c % 2 ? u'\u00e9' : QChar(u'a' + (c + i) % 26));
            insert.bind(0, QVariant(i));
            insert.bindText(1, text);
            insert.execute();
            sent << text;
        }
    }
    const QVariantList stored = SqliteFixture::column(m_path, QStringLiteral("SELECT Body FROM Long ORDER BY Id"));
    QCOMPARE(stored.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        // Sizes are compared first, so a truncation shows as a length mismatch. The full
        // comparison's message names only the index, not the possibly very long text.
        QCOMPARE(stored[i].toString().size(), sent[i].size());
        QVERIFY2(stored[i].toString() == sent[i], qPrintable(QStringLiteral("text %1 differs").arg(i)));
    }
}

void TestDatabase::dbmsName()
{
    DbConnection connection;
    // dbmsName needs an open connection; before open it raises DbError.
    QVERIFY(DbErrorOf([&] { connection.dbmsName(); }).has_value());
    connection.open(BuildConnectionString(SqliteFixture::detailsFor(m_path)));
    const QString name = connection.dbmsName();
    QVERIFY2(name.contains(QStringLiteral("SQLite")), qPrintable(name));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, with no GUI, before running the slots.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
