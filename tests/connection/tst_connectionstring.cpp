/*
 * Table-driven checks of the text builders used to reach and query a server. BuildConnectionString
 * joins the details into a driver connection string. ConnectionStringValue braces a value only
 * when it holds a semicolon or starts with an opening brace. QuoteIdentifier wraps a name in
 * square brackets with each closing bracket doubled, and QuoteLiteral wraps text in single quotes
 * with each quote doubled. Where the braced form differs between the Windows drivers and FreeTDS,
 * OnPlatform picks the expected text at compile time.
 */
#include "connectionstring.h"
#include "sqltext.h"

#include <QtTest>

namespace {

// Sets the six fields these rows vary and leaves the rest of ConnectionDetails at its defaults.
ConnectionDetails Details(const QString& server, const QString& port, const QString& database, const QString& user,
                          const QString& password, bool local)
{
    ConnectionDetails details;
    details.server = server;
    details.port = port;
    details.database = database;
    details.userName = user;
    details.password = password;
    details.localConnection = local;
    return details;
}

// The Windows drivers read "}}" inside braces as one "}"; FreeTDS reads a braced value up to
// the first "};" as it stands.
QString OnPlatform(const char* windows, const char* elsewhere)
{
#ifdef Q_OS_WIN
    // Q_UNUSED keeps the other platform's argument from drawing an unused-parameter warning.
    Q_UNUSED(elsewhere);
    return QString::fromUtf8(windows);
#else
    Q_UNUSED(windows);
    return QString::fromUtf8(elsewhere);
#endif
}

} // namespace

// This declaration lets QTest columns and QFETCH hold a whole ConnectionDetails.
Q_DECLARE_METATYPE(ConnectionDetails)

class TestConnectionString : public QObject {
    Q_OBJECT

private slots:
    void builds_data();
    void builds();
    void value_data();
    void value();
    void quoteIdentifier_data();
    void quoteIdentifier();
    void quoteLiteral_data();
    void quoteLiteral();
};

void TestConnectionString::builds_data()
{
    QTest::addColumn<ConnectionDetails>("details");
    QTest::addColumn<QString>("expected");

    // With the local flag clear, server and port are joined as "server,port" whatever the port
    // holds.
    QTest::newRow("flag clear: server and port together")
        << Details("SRV01", "1433", "Sales", "reader", "", false)
        << "Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd=;";
    // With the local flag set the port is always left out, so a bad port never reaches the string.
    QTest::newRow("flag set: port left out")
        << Details("SRV01", "1433", "Sales", "reader", "", true)
        << "Driver={SQL Server};Server=SRV01;Database=Sales;Uid=reader;Pwd=;";
    QTest::newRow("flag set: non-numeric port ignored")
        << Details("SRV01", "abc", "Sales", "reader", "", true)
        << "Driver={SQL Server};Server=SRV01;Database=Sales;Uid=reader;Pwd=;";
    QTest::newRow("flag set: port with a semicolon ignored")
        << Details("SRV01", "14;33", "Sales", "reader", "", true)
        << "Driver={SQL Server};Server=SRV01;Database=Sales;Uid=reader;Pwd=;";
    // The comma stays even with no port: "SRV01" plus "," plus nothing gives "SRV01,".
    QTest::newRow("flag clear: empty port keeps the comma")
        << Details("SRV01", "", "Sales", "reader", "", false)
        << "Driver={SQL Server};Server=SRV01,;Database=Sales;Uid=reader;Pwd=;";
    QTest::newRow("flag clear: non-numeric port sent as typed")
        << Details("SRV01", "x1", "Sales", "reader", "pw", false)
        << "Driver={SQL Server};Server=SRV01,x1;Database=Sales;Uid=reader;Pwd=pw;";
    QTest::newRow("instance name with the flag set")
        << Details("localhost\\SQLEXPRESS", "1433", "Sales", "sa", "pw", true)
        << "Driver={SQL Server};Server=localhost\\SQLEXPRESS;Database=Sales;Uid=sa;Pwd=pw;";
    // Nothing is trimmed; spaces go into the string exactly as typed.
    QTest::newRow("spaces kept")
        << Details(" SRV01 ", " 1433", " Sales ", " reader", "pass word ", false)
        << "Driver={SQL Server};Server= SRV01 , 1433;Database= Sales ;Uid= reader;Pwd=pass word ;";
    // With every field empty, every key is still written, and the comma rule gives "Server=,".
    QTest::newRow("everything empty")
        << Details("", "", "", "", "", false) << "Driver={SQL Server};Server=,;Database=;Uid=;Pwd=;";
    QTest::newRow("everything empty, flag set")
        << Details("", "", "", "", "", true) << "Driver={SQL Server};Server=;Database=;Uid=;Pwd=;";
    // A password with ";" would otherwise end the entry early and log in with something else.
    QTest::newRow("password with a semicolon is braced")
        << Details("SRV01", "1433", "Sales", "reader", "a;b", false)
        << "Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd={a;b};";
    // The password x;}y} is braced because of its semicolon. On Windows each } inside is doubled,
    // giving {x;}}y}}}, while FreeTDS keeps them as they are, giving {x;}y}}.
    QTest::newRow("braced password with closing braces")
        << Details("SRV01", "1433", "Sales", "reader", "x;}y}", false)
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd={x;}}y}}};",
                      "Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd={x;}y}};");
    // {Sales} starts with a brace, so it is braced: {{Sales}}} on Windows and {{Sales}} for
    // FreeTDS.
    QTest::newRow("value starting with a brace is braced")
        << Details("SRV01", "1433", "{Sales}", "reader", "", false)
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database={{Sales}}};Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01,1433;Database={{Sales}};Uid=reader;Pwd=;");
    // The semicolon is in the port, but the braces go round the joined value "SRV01,14;33",
    // because server and port form one entry.
    QTest::newRow("semicolon in the port braces the whole server entry")
        << Details("SRV01", "14;33", "Sales", "reader", "", false)
        << "Driver={SQL Server};Server={SRV01,14;33};Database=Sales;Uid=reader;Pwd=;";
    QTest::newRow("semicolon in the user name")
        << Details("SRV01", "1433", "Sales", "dom;user", "", true)
        << "Driver={SQL Server};Server=SRV01;Database=Sales;Uid={dom;user};Pwd=;";
    // These braces are not at the start and there is no semicolon, so nothing is braced or
    // doubled.
    QTest::newRow("braces elsewhere stay verbatim")
        << Details("SRV01", "1433", "Sa{les}", "re}ader", "p{w}", false)
        << "Driver={SQL Server};Server=SRV01,1433;Database=Sa{les};Uid=re}ader;Pwd=p{w};";
}

void TestConnectionString::builds()
{
    QFETCH(ConnectionDetails, details);
    QFETCH(QString, expected);
    QCOMPARE(BuildConnectionString(details), expected);
}

void TestConnectionString::value_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Sales" << "Sales";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces") << "  a b  " << "  a b  ";
    QTest::newRow("equals sign") << "a=b" << "a=b";
    QTest::newRow("closing brace only") << "a}b" << "a}b";
    QTest::newRow("brace not at the start") << "a{b" << "a{b";
    // Only a semicolon or a leading opening brace causes bracing; '=', spaces and braces elsewhere
    // are left alone.
    QTest::newRow("semicolon") << "a;b" << "{a;b}";
    QTest::newRow("only a semicolon") << ";" << "{;}";
    // a;} gets braced, and Windows doubles its } to give {a;}}}, while FreeTDS gives {a;}}.
    QTest::newRow("semicolon and closing brace") << "a;}" << OnPlatform("{a;}}}", "{a;}}");
    // {a has no closing brace to double, so both platforms give {{a}.
    QTest::newRow("opening brace at the start") << "{a" << "{{a}";
    QTest::newRow("brace pair at the start") << "{}" << OnPlatform("{{}}}", "{{}}");
    // Characters outside the BMP pass through unchanged as their surrogate pairs.
    QTest::newRow("non-Latin text") << QString::fromUtf8("Ünïcødé 𐐷") << QString::fromUtf8("Ünïcødé 𐐷");
}

void TestConnectionString::value()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(ConnectionStringValue(value), expected);
}

void TestConnectionString::quoteIdentifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Customers" << "[Customers]";
    QTest::newRow("empty") << "" << "[]";
    QTest::newRow("space") << "Order Details" << "[Order Details]";
    // Only the closing bracket is doubled; an opening bracket or a quote inside the name is kept
    // as it is.
    QTest::newRow("closing bracket doubled") << "a]b" << "[a]]b]";
    QTest::newRow("closing bracket at the end") << "x]" << "[x]]]";
    QTest::newRow("opening bracket kept") << "[x" << "[[x]";
    QTest::newRow("quote kept") << "O'Brien" << "[O'Brien]";
    // Doubling the ] keeps the whole text one bracketed name, so the ; and -- after it are part of
    // the name.
    QTest::newRow("injection attempt") << "t]; DROP TABLE t; --" << "[t]]; DROP TABLE t; --]";
}

void TestConnectionString::quoteIdentifier()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(QuoteIdentifier(name), expected);
}

void TestConnectionString::quoteLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "abc" << "'abc'";
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("quote doubled") << "O'Brien" << "'O''Brien'";
    // Each of the two quotes is doubled inside the outer pair, giving six quotes in all.
    QTest::newRow("only quotes") << "''" << "''''''";
    QTest::newRow("double quote kept") << "say \"hi\"" << "'say \"hi\"'";
    QTest::newRow("bracket kept") << "a]b" << "'a]b'";
    // The surrogate pair before the quote is untouched; only the quote is doubled.
    QTest::newRow("non-BMP text") << QString::fromUtf8("𐐷'x") << QString::fromUtf8("'𐐷''x'");
}

void TestConnectionString::quoteLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QuoteLiteral(text), expected);
}

// QTEST_APPLESS_MAIN: these functions need no application object.
QTEST_APPLESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
