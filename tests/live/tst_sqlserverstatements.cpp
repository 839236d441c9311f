#include "bulkstatement.h"
#include "changestatement.h"
#include "livescratch.h"
#include "livetestmain.h"
#include "rowreader.h"

#include <QtTest>

namespace {

// One statement sent the way the engine sends it: as a plain batch, prepared with the driver
// layer's binding (a row found by value), prepared with buffers of its own (a batch's statements
// and a row found by key), or read row by row.
struct Sent {
    enum How { Plain, Prepared, Bulk, Read } how = Plain;
    QString text;
    QVariantList values;
    QList<int> columns;  // the columns a Read keeps; all when empty
};

using Steps = QList<Sent>;

Sent Plain(const QString& text) { return {Sent::Plain, text, {}}; }
Sent Prepared(const BoundStatement& statement) { return {Sent::Prepared, statement.text, statement.values}; }
Sent Prepared(const QString& text, const QVariantList& values) { return {Sent::Prepared, text, values}; }
Sent Bulk(const QString& text, const QVariantList& values = {}) { return {Sent::Bulk, text, values}; }
Sent Read(const QString& text, const QList<int>& columns = {}) { return {Sent::Read, text, {}, columns}; }

const QString kCi = QStringLiteral("SQL_Latin1_General_CP1_CI_AS");

}  // namespace

Q_DECLARE_METATYPE(Steps)

// Every SQL Server statement whose text tst_changestatement pins, built by the same calls and
// sent to a real T-SQL server the way the engine sends it, with what it did read back: the
// pinned text says what is sent, this says that a server takes it and does what it should.
class TestSqlServerStatements : public QObject {
    Q_OBJECT

private:
    LiveScratch m_db;

private slots:
    void initTestCase() { LiveServer::InstallDriverList(); }
    void init() { m_db.create(); }
    void cleanup() { m_db.drop(); }

    void statementDoesItsWork_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("read");      // what the Read steps returned, a row per entry
        QTest::addColumn<QString>("check");         // run afterwards on a connection of its own
        QTest::addColumn<QStringList>("expected");  // the check's first column
        const SqlDialect s = SqlDialect::SqlServer;
        const QString people = "CREATE TABLE People (Id int PRIMARY KEY, Name nvarchar(40) COLLATE " + kCi + " NULL)";
        const QString byId = "SELECT Name + N'|' FROM People ORDER BY Id";

        // A row found by its value: only rows holding exactly the old text change.
        QTest::newRow("row by value, quote doubled")
            << QStringList{people, "INSERT INTO People VALUES (1, N'O''neil'), (2, N'O''neil '), (3, N'o''neil'), (4, N'x')"}
            << Steps{Prepared(ChangeStatement(s, "People", "Name", "O'neil", "O'NEIL"))} << QStringList{} << byId
            << QStringList{"O'NEIL|", "O'neil |", "o'neil|", "x|"};
        QTest::newRow("row by value, backslashes")
            << QStringList{people, "INSERT INTO People VALUES (1, N'a\\b\\\\'), (2, N'x')"}
            << Steps{Prepared(ChangeStatement(s, "People", "Name", "a\\b\\\\", "A\\B\\\\"))} << QStringList{} << byId
            << QStringList{"A\\B\\\\|", "x|"};
        QTest::newRow("row by value, empty texts")
            << QStringList{people, "INSERT INTO People VALUES (1, N''), (2, NULL), (3, N' ')"}
            << Steps{Prepared(ChangeStatement(s, "People", "Name", "", ""))} << QStringList{}
            << "SELECT COALESCE(Name + N'|', N'<null>') FROM People ORDER BY Id" << QStringList{"|", "<null>", " |"};
        const QString greek = QString::fromUtf8("ελένη 𐐷"), GREEK = QString::fromUtf8("ΕΛΈΝΗ 𐐏");
        QTest::newRow("row by value, non-Latin text as Unicode literal")
            << QStringList{people, "INSERT INTO People VALUES (1, N" + QuoteLiteral(greek) + "), (2, N'x')"}
            << Steps{Prepared(ChangeStatement(s, "People", "Name", greek, GREEK))} << QStringList{} << byId
            << QStringList{GREEK + "|", "x|"};
        const TableName sales("sales", "Customer");
        const QStringList salesTable{"CREATE SCHEMA sales",
                                     "CREATE TABLE sales.Customer (Id int PRIMARY KEY, Name nvarchar(40) NULL)",
                                     "INSERT INTO sales.Customer VALUES (1, N'a'), (2, N'a'), (3, N'a ')",
                                     "CREATE TABLE dbo.Customer (Id int PRIMARY KEY, Name nvarchar(40) NULL)",
                                     "INSERT INTO dbo.Customer VALUES (1, N'a')"};
        const QString salesCheck = "SELECT v FROM (SELECT Name + N'|' AS v FROM sales.Customer UNION ALL SELECT N'dbo ' "
                                   "+ Name FROM dbo.Customer) AS u ORDER BY v COLLATE Latin1_General_BIN2";
        QTest::newRow("row by value, schema-qualified")
            << salesTable << Steps{Prepared(ChangeStatement(s, sales, "Name", "a", "A"))} << QStringList{} << salesCheck
            << QStringList{"A|", "A|", "a |", "dbo a"};

        // A row found by its key, prepared once and sent with the driver layer's binding.
        const QString keyed = KeyedChangeStatement(s, sales, "Name", {"Id"});
        QTest::newRow("keyed row, schema-qualified")
            << salesTable
            << Steps{Bulk(keyed, KeyedChangeValues(s, "a", "A", {1})), Bulk(keyed, KeyedChangeValues(s, "a", "A", {3}))}
            << QStringList{} << salesCheck << QStringList{"A|", "a |", "a|", "dbo a"};
        const QString composite = "CREATE TABLE People (A int NOT NULL, B nvarchar(10) NOT NULL, Name nvarchar(40) "
                                  "COLLATE " + kCi + " NULL, PRIMARY KEY (A, B))";
        QTest::newRow("keyed row, composite key and non-Latin text")
            << QStringList{composite, "INSERT INTO People VALUES (7, N'x', N'a '), (7, N'y', N'a '), (8, N'x', N'a '), "
                                      "(9, N'y', N'b\\n'), (9, N'z', N" + QuoteLiteral(greek) + ")"}
            << Steps{Bulk(KeyedChangeStatement(s, "People", "Name", {"A", "B"}), KeyedChangeValues(s, "a ", "A ", {7, "x"})),
                     Bulk(KeyedChangeStatement(s, "People", "Name", {"A", "B"}), KeyedChangeValues(s, greek, GREEK, {9, "z"})),
                     Bulk(KeyedChangeStatement(s, "People", "Name", {"A", "B"}), KeyedChangeValues(s, "b\\n", "B\\N", {9, "y"}))}
            << QStringList{} << "SELECT Name + N'|' FROM People ORDER BY A, B"
            << QStringList{"A |", "a |", "a |", "B\\N|", GREEK + "|"};

        // A batch by key: the temporary table, rows bound and as JSON, the UPDATE, and the rows
        // it will leave alone (read before it) and left alone (read after it).
        const BatchStatements byKey = BatchTableStatements(s, "People", "Name", {"Id"});
        QTest::newRow("batch by key")
            << QStringList{people, "INSERT INTO People VALUES (1, N'anna'), (2, N'bert'), (3, N'carl'), (4, N'Dora'), "
                                   "(5, N'eve')"}
            << Steps{Plain(byKey.create), Bulk(byKey.clear), Read(byKey.jsonProbe),
                     Bulk(byKey.insert(2), {1, "anna", "ANNA", 2, "bert", "BERT"}),
                     Bulk(byKey.insertJson, {"[3,\"carl\",\"CARL\",4,\"dora\",\"DORA\"]"}),
                     Read(ChangedBatchRows(s, "People", "Name", {"Id"})), Bulk(byKey.update),
                     Read(UnchangedBatchRows(s, "People", "Name", {"Id"})), Bulk(byKey.clear),
                     Read("SELECT COUNT(*) FROM #velquor_case_rows")}
            << QStringList{"1", "4", "4", "0"} << byId << QStringList{"ANNA|", "BERT|", "CARL|", "Dora|", "eve|"};
        // Kept to the range of the first key as its case-insensitive collation orders it: "B" is
        // within "b".."c", the rows on either side are not in the batch.
        const BatchStatements ranged = BatchTableStatements(s, "People", "Name", {"A", "B"}, {}, true);
        QTest::newRow("batch by key, range of the first key")
            << QStringList{"CREATE TABLE People (A nvarchar(10) COLLATE " + kCi + " NOT NULL, B int NOT NULL, "
                           "Name nvarchar(40) NULL, PRIMARY KEY (A, B))",
                           "INSERT INTO People VALUES (N'a', 1, N'anna'), (N'B', 1, N'bert'), (N'c', 1, N'carl'), "
                           "(N'c', 2, N'cleo'), (N'd', 1, N'dora')"}
            << Steps{Plain(ranged.create), Bulk(ranged.clear),
                     Bulk(ranged.insert(2), {"b", 1, "bert", "BERT", "c", 1, "carl", "CARL"}), Bulk(ranged.update)}
            << QStringList{} << "SELECT Name + N'|' FROM People ORDER BY A, B"
            << QStringList{"anna|", "BERT|", "CARL|", "cleo|", "dora|"};
        const BatchStatements byValue = BatchTableStatements(s, "People", "Name", {});
        QTest::newRow("batch by value")
            << QStringList{people, "INSERT INTO People VALUES (1, N'anna'), (2, N'anna '), (3, N'Anna'), (4, N'anna')"}
            << Steps{Plain(byValue.create), Bulk(byValue.clear), Bulk(byValue.insert(1), {"anna", "ANNA"}), Bulk(byValue.update)}
            << QStringList{} << byId << QStringList{"ANNA|", "anna |", "Anna|", "ANNA|"};

        // A field with a code page: the new texts stored as the field stores them, the rows that
        // came back changed (or hold more than printable ASCII) read, one left out, the UPDATE.
        const FieldStorage latin{true, "varchar(40)", kCi};
        const BatchStatements codePage = BatchTableStatements(s, "People", "Name", {"Id"}, latin);
        QTest::newRow("batch by key, code page")
            << QStringList{"CREATE TABLE People (Id int PRIMARY KEY, Name varchar(40) COLLATE " + kCi + " NULL)",
                           QString::fromUtf8("INSERT INTO People VALUES (1, N'µ-meter'), (2, N'plain'), (3, N'déjà')")}
            << Steps{Plain(codePage.create), Bulk(codePage.clear),
                     Bulk(codePage.insert(3), {1, QString::fromUtf8("µ-meter"), QString::fromUtf8("Μ-METER"), 2, "plain",
                                               "PLAIN", 3, QString::fromUtf8("déjà"), QString::fromUtf8("DÉJÀ")}),
                     // What the field stores of a letter its code page lacks differs between servers.
                     Bulk(codePage.fit), Read(codePage.refused, {0}),
                     Bulk(codePage.forget, {QString::fromUtf8("µ-meter"), QString::fromUtf8("µ-meter")}),
                     Bulk(codePage.forget, {QString::fromUtf8("déjà"), QString::fromUtf8("déjà")}), Bulk(codePage.update)}
            << QStringList{QString::fromUtf8("déjà"), QString::fromUtf8("µ-meter")} << byId
            << QStringList{QString::fromUtf8("µ-meter|"), "PLAIN|", QString::fromUtf8("déjà|")};
        // The fit column as each declaration makes it, by value.
        const QList<std::tuple<const char*, QString, QString, QString>> declarations{
            {"varchar", "varchar(40)", "Latin1_General_CI_AS", "AB|"},
            {"char", "char(12)", "", "AB          |"},
            {"max", "varchar(max)", "Japanese_CI_AS", "AB|"},
            {"text", "text", "Latin1_General_CS_AS", "AB|"},
            {"unknown type", "", "Latin1_General_CI_AS", "AB|"},
            {"odd type", "varchar(1)); DROP TABLE t; --", "", "AB|"},
            {"odd collation", "varchar(9)", "x; DROP TABLE t", "AB|"},
        };
        for (const auto& [name, type, collation, stored] : declarations) {
            const BatchStatements declared = BatchTableStatements(s, "People", "Name", {}, FieldStorage{true, type, collation});
            QTest::addRow("code-page column, %s", name)
                << QStringList{people} << Steps{Plain(declared.create), Bulk(declared.insert(1), {"ab", "AB"}), Bulk(declared.fit),
                                                Read("SELECT CAST([fit] AS nvarchar(max)) + N'|' FROM #velquor_case_rows")}
                << QStringList{stored} << "SELECT COUNT(*) FROM People" << QStringList{"0"};
        }

        // The run's read of the column and its key, outside the default schema.
        QTest::newRow("column select, schema-qualified")
            << salesTable << Steps{Read(ColumnSelect(s, sales, "Name", {"Id"}))}
            << QStringList{"a ,3", "a,1", "a,2"} << "SELECT COUNT(*) FROM sales.Customer" << QStringList{"3"};
        QTest::newRow("column select, dot in the name")
            << QStringList{"CREATE SCHEMA ab", "CREATE TABLE ab.[c.d] (Name nvarchar(10) NULL)", "INSERT INTO ab.[c.d] VALUES (N'x')"}
            << Steps{Read(ColumnSelect(s, TableName("ab", "c.d"), "Name"))} << QStringList{"x"}
            << "SELECT COUNT(*) FROM ab.[c.d]" << QStringList{"1"};
    }

    void statementDoesItsWork()
    {
        QFETCH(QStringList, setup);
        QFETCH(Steps, steps);
        QFETCH(QStringList, read);
        QFETCH(QString, check);
        QFETCH(QStringList, expected);
        QStringList readBack;
        try {
            m_db.exec(setup);
            DbConnection connection;
            connection.open(BuildConnectionString(m_db.details()));
            for (const Sent& sent : std::as_const(steps)) {
                switch (sent.how) {
                case Sent::Plain:
                    connection.execute(sent.text);
                    break;
                case Sent::Prepared:
                    DbStatement(connection, sent.text).execute(sent.values);
                    break;
                case Sent::Bulk: {
                    DbBulkStatement statement(connection, sent.text);
                    for (int i = 0; i < sent.values.size(); ++i)
                        statement.bind(i, sent.values[i]);
                    statement.execute();
                    break;
                }
                case Sent::Read: {
                    // In an order of their own: no statement of the engine sorts.
                    QStringList rowsRead;
                    DbRowReader rows(connection, sent.text);
                    while (rows.next()) {
                        QStringList row;
                        for (int c = 0; c < rows.columnCount(); ++c) {
                            if (sent.columns.isEmpty() || sent.columns.contains(c))
                                row << ValueAsText(rows.value(c));
                        }
                        rowsRead << row.join(',');
                    }
                    rowsRead.sort();
                    readBack += rowsRead;
                    break;
                }
                }
            }
        } catch (const DbError& error) {
            QFAIL(qPrintable(error.description()));
        }
        QCOMPARE(readBack, read);
        QCOMPARE(m_db.texts(check), expected);
    }

    // Babelfish refuses "]]" inside a bracketed name, which SQL Server takes as a "]" of the
    // name: the doubled bracket of the pinned statements is checked where the server has it.
    void closingBracketInNames()
    {
        const QStringList setup{"CREATE TABLE [Odd]]Table] ([F]]ld] nvarchar(10) NULL)", "INSERT INTO [Odd]]Table] VALUES (N'a')"};
        QString failure;
        try {
            m_db.exec(setup);
            m_db.exec({ChangeStatement(SqlDialect::SqlServer, "Odd]Table", "F]ld", "a", "A").text});
        } catch (const DbError& error) {
            failure = error.description();
        }
        if (m_db.isBabelfish())
            QEXPECT_FAIL("", "Babelfish refuses ]] inside a bracketed name", Abort);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_db.texts("SELECT [F]]ld] FROM [Odd]]Table]"), QStringList{"A"});
    }
};

VELQUOR_LIVE_TEST_MAIN(TestSqlServerStatements)
#include "tst_sqlserverstatements.moc"
