/*
 * Table-driven Qt tests for building ODBC connection strings, escaping single values, writing the
 * freetds.conf section for a checked certificate, refusing details that cannot be sent, and
 * quoting SQL identifiers and literals. Each check pairs a _data slot, which adds named rows, with
 * a slot that QFETCHes those columns and compares one library call against the expected text.
 * Details and Encrypted build the ConnectionDetails rows. OnPlatform chooses the expected text by
 * Q_OS_WIN at compile time, so a row can carry both platforms' forms and only the matching one is
 * checked. kFreeTds chooses whether a freetds.conf section is expected in the same way.
 */
#include "connectionstring.h"
#include "sqltext.h"

#include <QtTest>

namespace {

// Sets only the six fields the rows vary, so every other ConnectionDetails field keeps its
// default; the rows named optional rely on that default encryption.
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

// Takes the details by value and returns the changed copy, so it can wrap a Details call inside a
// row; trust defaults to false, which in these rows is the case that needs a FreeTDS section.
ConnectionDetails Encrypted(ConnectionDetails details, bool trust = false)
{
    details.encryption = Encryption::Mandatory;
    details.trustServerCertificate = trust;
    return details;
}

// The Windows drivers read "}}" inside braces as one "}"; FreeTDS reads a braced value up to
// the first "};" as it stands.
QString OnPlatform(const char* windows, const char* elsewhere)
{
#ifdef Q_OS_WIN
    // Q_UNUSED silences the unused-parameter warning for whichever argument this platform does not
    // return.
    Q_UNUSED(elsewhere);
    return QString::fromUtf8(windows);
#else
    Q_UNUSED(windows);
    return QString::fromUtf8(elsewhere);
#endif
}

// Only FreeTDS needs a freetds.conf section for a checked certificate.
#ifdef Q_OS_WIN
constexpr bool kFreeTds = false;
#else
constexpr bool kFreeTds = true;
#endif

} // namespace

// Registers ConnectionDetails as a Qt meta-type so QTest::addColumn<ConnectionDetails> and QFETCH
// can store it in test rows.
Q_DECLARE_METATYPE(ConnectionDetails)

class TestConnectionString : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each _data slot first, and then runs the slot of the same name once for every
    // row that _data slot added.
    void builds_data();
    void builds();
    void value_data();
    void value();
    void encrypted_data();
    void encrypted();
    void freeTdsSection_data();
    void freeTdsSection();
    void unsendable_data();
    void unsendable();
    void quoteIdentifier_data();
    void quoteIdentifier();
    void quoteLiteral_data();
    void quoteLiteral();
};

// The "flag" in the row names is localConnection. When it is set, the typed port is never used:
// Windows sends the server alone and FreeTDS sends Port=1433, whatever the port text holds. When
// it is clear, the port is sent exactly as typed, even if it is empty or not a number.
void TestConnectionString::builds_data()
{
    QTest::addColumn<ConnectionDetails>("details");
    QTest::addColumn<QString>("expected");

    // Windows drivers read SQL Server's "host,port"; FreeTDS needs the port as an entry of its
    // own, or it sends the login's server name with the port glued on after a NUL.
    QTest::newRow("flag clear: server and port")
        << Details("SRV01", "1433", "Sales", "reader", "", false)
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd=;");
    // The typed 1533 is discarded here: FreeTDS still gets Port=1433, and the Windows form has no
    // ",port" part.
    QTest::newRow("flag set: typed port left out")
        << Details("SRV01", "1533", "Sales", "reader", "", true)
        << OnPlatform("Driver={SQL Server};Server=SRV01;Database=Sales;Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd=;");
    QTest::newRow("flag set: non-numeric port ignored")
        << Details("SRV01", "abc", "Sales", "reader", "", true)
        << OnPlatform("Driver={SQL Server};Server=SRV01;Database=Sales;Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd=;");
    QTest::newRow("flag set: port with a semicolon ignored")
        << Details("SRV01", "14;33", "Sales", "reader", "", true)
        << OnPlatform("Driver={SQL Server};Server=SRV01;Database=Sales;Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd=;");
    // With the flag clear, nothing is dropped, so an empty port still leaves its separator:
    // "SRV01," on Windows and "Port=" on FreeTDS.
    QTest::newRow("flag clear: empty port sent empty")
        << Details("SRV01", "", "Sales", "reader", "", false)
        << OnPlatform("Driver={SQL Server};Server=SRV01,;Database=Sales;Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01;Port=;Database=Sales;Uid=reader;Pwd=;");
    QTest::newRow("flag clear: non-numeric port sent as typed")
        << Details("SRV01", "x1", "Sales", "reader", "pw", false)
        << OnPlatform("Driver={SQL Server};Server=SRV01,x1;Database=Sales;Uid=reader;Pwd=pw;",
                      "Driver={SQL Server};Server=SRV01;Port=x1;Database=Sales;Uid=reader;Pwd=pw;");
    // A named instance is resolved through the server's browser service: no port at all.
    QTest::newRow("instance name with the flag set")
        << Details("localhost\\SQLEXPRESS", "1433", "Sales", "sa", "pw", true)
        << "Driver={SQL Server};Server=localhost\\SQLEXPRESS;Database=Sales;Uid=sa;Pwd=pw;";
    QTest::newRow("instance name with the flag clear keeps the port")
        << Details("db7\\SALES", "50123", "Sales", "sa", "pw", false)
        << OnPlatform("Driver={SQL Server};Server=db7\\SALES,50123;Database=Sales;Uid=sa;Pwd=pw;",
                      "Driver={SQL Server};Server=db7\\SALES;Port=50123;Database=Sales;Uid=sa;Pwd=pw;");
    // No field is trimmed; every leading and trailing space reaches the string, including the
    // space after the Windows comma.
    QTest::newRow("spaces kept")
        << Details(" SRV01 ", " 1433", " Sales ", " reader", "pass word ", false)
        << OnPlatform("Driver={SQL Server};Server= SRV01 , 1433;Database= Sales ;Uid= reader;Pwd=pass word ;",
                      "Driver={SQL Server};Server= SRV01 ;Port= 1433;Database= Sales ;Uid= reader;Pwd=pass word ;");
    // Even with every field empty, all keys are present, and the Windows server entry is the bare
    // comma.
    QTest::newRow("everything empty")
        << Details("", "", "", "", "", false)
        << OnPlatform("Driver={SQL Server};Server=,;Database=;Uid=;Pwd=;",
                      "Driver={SQL Server};Server=;Port=;Database=;Uid=;Pwd=;");
    // The same empty fields with the flag set: Windows loses the comma, and FreeTDS fills in
    // Port=1433.
    QTest::newRow("everything empty, flag set")
        << Details("", "", "", "", "", true)
        << OnPlatform("Driver={SQL Server};Server=;Database=;Uid=;Pwd=;",
                      "Driver={SQL Server};Server=;Port=1433;Database=;Uid=;Pwd=;");
    // A password with ";" would otherwise end the entry early and log in with something else.
    QTest::newRow("password with a semicolon is braced")
        << Details("SRV01", "1433", "Sales", "reader", "a;b", true)
        << OnPlatform("Driver={SQL Server};Server=SRV01;Database=Sales;Uid=reader;Pwd={a;b};",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd={a;b};");
    // Worked case "x;}y}": the ";" forces braces. Windows doubles each "}" and then closes the
    // value, giving "{x;}}y}}}". FreeTDS keeps the braces as typed, giving "{x;}y}}".
    QTest::newRow("braced password with closing braces")
        << Details("SRV01", "1433", "Sales", "reader", "x;}y}", false)
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd={x;}}y}}};",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd={x;}y}};");
    // A leading "{" forces braces even without a ";". On Windows "{Sales}" becomes "{{Sales}}}",
    // because its closing brace is doubled; on FreeTDS it becomes "{{Sales}}".
    QTest::newRow("value starting with a brace is braced")
        << Details("SRV01", "1433", "{Sales}", "reader", "", true)
        << OnPlatform("Driver={SQL Server};Server=SRV01;Database={{Sales}}};Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database={{Sales}};Uid=reader;Pwd=;");
    // On Windows the server and port form one "host,port" value, so a ";" in the port braces the
    // whole pair; FreeTDS braces only its own Port entry.
    QTest::newRow("semicolon in the port is braced")
        << Details("SRV01", "14;33", "Sales", "reader", "", false)
        << OnPlatform("Driver={SQL Server};Server={SRV01,14;33};Database=Sales;Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server=SRV01;Port={14;33};Database=Sales;Uid=reader;Pwd=;");
    // The same holds for a ";" in the server: Windows braces the pair as one value, and FreeTDS
    // braces only Server.
    QTest::newRow("semicolon in the server is braced")
        << Details("SR;V", "1433", "Sales", "reader", "", false)
        << OnPlatform("Driver={SQL Server};Server={SR;V,1433};Database=Sales;Uid=reader;Pwd=;",
                      "Driver={SQL Server};Server={SR;V};Port=1433;Database=Sales;Uid=reader;Pwd=;");
    // A named instance with the flag set drops the port on both platforms, so one expected string
    // serves both.
    QTest::newRow("semicolon in the user name")
        << Details("SRV01\\A", "1433", "Sales", "dom;user", "", true)
        << "Driver={SQL Server};Server=SRV01\\A;Database=Sales;Uid={dom;user};Pwd=;";
    // Braces matter only inside a braced value: a value with no ";" and no leading "{" passes
    // through with its braces untouched.
    QTest::newRow("braces elsewhere stay verbatim")
        << Details("SRV01", "1433", "Sa{les}", "re}ader", "p{w}", false)
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database=Sa{les};Uid=re}ader;Pwd=p{w};",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sa{les};Uid=re}ader;Pwd=p{w};");
}

// The whole string is compared, so entry order and the trailing ";" are checked too.
void TestConnectionString::builds()
{
    QFETCH(ConnectionDetails, details);
    QFETCH(QString, expected);
    QCOMPARE(BuildConnectionString(details), expected);
}

// Each row also states what NeedsFreeTdsSection should return; in these rows it is true only on
// FreeTDS, with encryption mandatory and the certificate not trusted.
void TestConnectionString::encrypted_data()
{
    QTest::addColumn<ConnectionDetails>("details");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("section");

    // FreeTDS reads the certificate settings only from a freetds.conf section, named here with
    // the server as typed; the string's own entries still give the port.
    QTest::newRow("mandatory: server and port")
        << Encrypted(Details("SRV01", "1433", "Sales", "reader", "pw", false))
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd=pw;Encrypt=yes;"
                      "TrustServerCertificate=no;",
                      "Driver={SQL Server};Servername=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd=pw;"
                      "Encryption=require;")
        << kFreeTds;
    // With the certificate trusted there is no section, so FreeTDS returns to Server= instead of
    // Servername=, while Windows sends TrustServerCertificate=yes.
    QTest::newRow("mandatory, certificate trusted: no section")
        << Encrypted(Details("SRV01", "1433", "Sales", "reader", "pw", false), true)
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd=pw;Encrypt=yes;"
                      "TrustServerCertificate=yes;",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd=pw;"
                      "Encryption=require;")
        << false;
    // A local named instance drops the port on both platforms, and the ";" in the password is
    // still braced alongside the encryption entries.
    QTest::newRow("mandatory, local named instance: no port")
        << Encrypted(Details("db7\\SALES", "1433", "Sales", "sa", "p;w", true))
        << OnPlatform("Driver={SQL Server};Server=db7\\SALES;Database=Sales;Uid=sa;Pwd={p;w};Encrypt=yes;"
                      "TrustServerCertificate=no;",
                      "Driver={SQL Server};Servername=db7\\SALES;Database=Sales;Uid=sa;Pwd={p;w};Encryption=require;")
        << kFreeTds;
    // A local default instance: the typed port 9 becomes 1433 on FreeTDS and is dropped on
    // Windows, as in builds.
    QTest::newRow("mandatory, local default instance: port 1433")
        << Encrypted(Details("localhost", "9", "Sales", "sa", "", true))
        << OnPlatform("Driver={SQL Server};Server=localhost;Database=Sales;Uid=sa;Pwd=;Encrypt=yes;"
                      "TrustServerCertificate=no;",
                      "Driver={SQL Server};Servername=localhost;Port=1433;Database=Sales;Uid=sa;Pwd=;"
                      "Encryption=require;")
        << kFreeTds;
    // Optional is the string of old, to the letter, whatever the trust box says.
    QTest::newRow("optional, trust ticked: string of old")
        << [] {
               // Trust is set without calling Encrypted, so encryption keeps its default, and
               // neither Encrypt nor TrustServerCertificate is added.
               ConnectionDetails details = Details("SRV01", "1433", "Sales", "reader", "pw", false);
               details.trustServerCertificate = true;
               return details;
           }()
        << OnPlatform("Driver={SQL Server};Server=SRV01,1433;Database=Sales;Uid=reader;Pwd=pw;",
                      "Driver={SQL Server};Server=SRV01;Port=1433;Database=Sales;Uid=reader;Pwd=pw;")
        << false;
}

void TestConnectionString::encrypted()
{
    QFETCH(ConnectionDetails, details);
    QFETCH(QString, expected);
    QFETCH(bool, section);
    QCOMPARE(BuildConnectionString(details), expected);
    // Both checks use the same details, so the string and the section decision must agree for each
    // row.
    QCOMPARE(NeedsFreeTdsSection(details), section);
}

// The section is named after the server as typed. A backslash splits host from instance; with no
// backslash, the instance line is still written but left empty. The CA path is copied verbatim,
// spaces included.
void TestConnectionString::freeTdsSection_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");

    QTest::newRow("host") << "db.example.com"
                          << "[db.example.com]\n\thost = db.example.com\n\tinstance = \n\tencryption = require\n"
                             "\tca file = /tmp/ca list.pem\n\tcheck certificate hostname = yes\n";
    QTest::newRow("named instance") << "SRV01\\SALES"
                                    << "[SRV01\\SALES]\n\thost = SRV01\n\tinstance = SALES\n\tencryption = require\n"
                                       "\tca file = /tmp/ca list.pem\n\tcheck certificate hostname = yes\n";
    QTest::newRow("address") << "127.0.0.1"
                             << "[127.0.0.1]\n\thost = 127.0.0.1\n\tinstance = \n\tencryption = require\n"
                                "\tca file = /tmp/ca list.pem\n\tcheck certificate hostname = yes\n";
}

// Port, database and credentials are fixed because the expected sections contain none of them;
// only the server varies between rows.
void TestConnectionString::freeTdsSection()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(FreeTdsSection(Encrypted(Details(server, "1433", "Sales", "reader", "pw", false)),
                            QStringLiteral("/tmp/ca list.pem")),
             expected);
}

// ConnectionStringValue braces a value only when it holds a ";" or starts with "{". "=", spaces, a
// lone "}" or a later "{" stay as they are, and empty stays empty.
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
    QTest::newRow("semicolon") << "a;b" << "{a;b}";
    QTest::newRow("only a semicolon") << ";" << "{;}";
    // Worked case "a;}": the ";" forces braces. Windows doubles the "}" to give "{a;}}}", and
    // FreeTDS leaves it, giving "{a;}}".
    QTest::newRow("semicolon and closing brace") << "a;}" << OnPlatform("{a;}}}", "{a;}}");
    QTest::newRow("opening brace at the start") << "{a" << "{{a}";
    QTest::newRow("brace pair at the start") << "{}" << OnPlatform("{{}}}", "{{}}");
    // Characters outside the BMP, stored as surrogate pairs, pass through unchanged.
    QTest::newRow("non-Latin text") << QString::fromUtf8("Ünïcødé 𐐷") << QString::fromUtf8("Ünïcødé 𐐷");
}

void TestConnectionString::value()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(ConnectionStringValue(value), expected);
}

// Each row names the field the message must mention, or is empty when no message is expected. A
// "};" inside a value is refused only on FreeTDS, which would end the braced value there, so the
// Windows form of these rows expects nothing.
void TestConnectionString::unsendable_data()
{
    QTest::addColumn<ConnectionDetails>("details");
    QTest::addColumn<QString>("field");  // named in the message; empty when the details can be sent

    QTest::newRow("ordinary") << Details("SRV01", "1433", "Sales", "reader", "pw", false) << "";
    QTest::newRow("semicolon") << Details("SRV01", "1433", "Sales", "reader", "a;b", false) << "";
    // A final "}" is accepted: on FreeTDS, "{p;w}}" followed by ";" first shows "};" at the real
    // end, so the value reads back whole.
    QTest::newRow("final brace after a semicolon") << Details("SRV01", "1433", "Sales", "reader", "p;w}", false) << "";
    // "ab};cd" would be cut at its own "};" on FreeTDS, so the password is reported.
    QTest::newRow("brace then semicolon in the password")
        << Details("SRV01", "1433", "Sales", "reader", "ab};cd", false) << OnPlatform("", "password");
    QTest::newRow("brace then semicolon in the database")
        << Details("SRV01", "1433", "x};y", "reader", "pw", false) << OnPlatform("", "database");
    QTest::newRow("brace then semicolon in the user name")
        << Details("SRV01", "1433", "Sales", "};", "pw", true) << OnPlatform("", "user name");
    // A freetds.conf section cannot carry these: FreeTDS would read another name or host.
    QTest::newRow("mandatory: blank in the server")
        << Encrypted(Details("SRV 01", "1433", "Sales", "reader", "pw", false)) << OnPlatform("", "server name");
    QTest::newRow("mandatory: outer blank in the server")
        << Encrypted(Details(" SRV01", "1433", "Sales", "reader", "pw", false)) << OnPlatform("", "server name");
    QTest::newRow("mandatory: comment sign in the server")
        << Encrypted(Details("SRV#1", "1433", "Sales", "reader", "pw", false)) << OnPlatform("", "server name");
    QTest::newRow("mandatory: bracket in the server")
        << Encrypted(Details("SRV]x", "1433", "Sales", "reader", "pw", false)) << OnPlatform("", "server name");
    QTest::newRow("mandatory: equals sign in the server")
        << Encrypted(Details("a=b", "1433", "Sales", "reader", "pw", false)) << OnPlatform("", "server name");
    // Length alone is enough to refuse a server that needs a section: here it is 201 "s"
    // characters.
    QTest::newRow("mandatory: very long server")
        << Encrypted(Details(QString(201, QLatin1Char('s')), "1433", "Sales", "reader", "pw", false))
        << OnPlatform("", "server name");
    // Dots, hyphens, an underscore and a backslash instance are all accepted in a section name.
    QTest::newRow("mandatory: ordinary names")
        << Encrypted(Details("db-7.example.com\\SALES_1", "1433", "Sales", "reader", "pw", false)) << "";
    // A trusted certificate means no section, so the same server with a blank is accepted;
    // optional encryption below accepts it too.
    QTest::newRow("mandatory, certificate trusted: no section, blank allowed")
        << Encrypted(Details("SRV 01", "1433", "Sales", "reader", "pw", false), true) << "";
    QTest::newRow("optional: blank allowed") << Details("SRV 01", "1433", "Sales", "reader", "pw", false) << "";
}

// Server-name messages are matched by their opening words; the others must name the field and
// quote "};". An empty field expects no message at all, and qPrintable shows the actual message if
// a check fails.
void TestConnectionString::unsendable()
{
    QFETCH(ConnectionDetails, details);
    QFETCH(QString, field);
    const QString message = UnsendableDetail(details);
    if (field.isEmpty()) {
        QCOMPARE(message, QString());
        return;
    }
    if (field == QLatin1String("server name"))
        QVERIFY2(message.startsWith(QStringLiteral("The server name cannot be checked")), qPrintable(message));
    else
        QVERIFY2(message.contains(QStringLiteral("The ") + field + QStringLiteral(" contains \"};\"")), qPrintable(message));
}

// QuoteIdentifier wraps the name in square brackets and doubles only "]"; "[" and quotes stay
// single.
void TestConnectionString::quoteIdentifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Customers" << "[Customers]";
    QTest::newRow("empty") << "" << "[]";
    QTest::newRow("space") << "Order Details" << "[Order Details]";
    QTest::newRow("closing bracket doubled") << "a]b" << "[a]]b]";
    QTest::newRow("closing bracket at the end") << "x]" << "[x]]]";
    QTest::newRow("opening bracket kept") << "[x" << "[[x]";
    QTest::newRow("quote kept") << "O'Brien" << "[O'Brien]";
    // Doubling the "]" keeps the whole text, semicolons and "--" included, inside one bracketed
    // identifier.
    QTest::newRow("injection attempt") << "t]; DROP TABLE t; --" << "[t]]; DROP TABLE t; --]";
}

void TestConnectionString::quoteIdentifier()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(QuoteIdentifier(name), expected);
}

// QuoteLiteral wraps the text in single quotes and doubles only the single quote; for example, two
// quotes become six: two doubled, plus the outer pair.
void TestConnectionString::quoteLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "abc" << "'abc'";
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("quote doubled") << "O'Brien" << "'O''Brien'";
    QTest::newRow("only quotes") << "''" << "''''''";
    QTest::newRow("double quote kept") << "say \"hi\"" << "'say \"hi\"'";
    QTest::newRow("bracket kept") << "a]b" << "'a]b'";
    // The surrogate pair before the quote is neither split nor changed.
    QTest::newRow("non-BMP text") << QString::fromUtf8("𐐷'x") << QString::fromUtf8("'𐐷''x'");
}

void TestConnectionString::quoteLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QuoteLiteral(text), expected);
}

QTEST_APPLESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
