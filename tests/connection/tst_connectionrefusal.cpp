/*
 * Checks ExplainRefusal and ProbeServerTls. ExplainRefusal turns a failed connection's driver text
 * into a short message and a detail that starts with a hint and ends with the driver text as
 * given. ProbeServerTls reports what a server's TLS set-up looks like. In explains, ExplainRefusal
 * receives a lambda as its probe; the lambda counts its calls and returns the row's finding only
 * for the server in the details, so each row also checks whether the probe is consulted at all.
 * The second test sends the real probe to addresses where nothing answers and requires Unreached
 * within three seconds.
 */
#include "connectionrefusal.h"

#include <QtTest>

namespace {

// These three messages are compared whole, so any change to their wording must be made here too.
const QString kPlain = QStringLiteral("Could not connect. Please check with your administrator.");
const QString kUntrusted = QStringLiteral("Could not connect. The server's certificate is not trusted.");
const QString kNoEncryption = QStringLiteral("Could not connect. The server offers no encryption.");

// FreeTDS 1.3's words, as the driver layer joins them.
const QString kFreeTdsDropped = QStringLiteral("[FreeTDS][SQL Server]Adaptive Server connection failed\n"
                                               "[FreeTDS][SQL Server]Unable to connect to data source");
// Here the server answered the login, so the refusal came after encryption was in place, and the
// probe is not consulted.
const QString kFreeTdsLoginFailed = QStringLiteral("[FreeTDS][SQL Server]Login failed for user 'reader'.\n"
                                                   "[FreeTDS][SQL Server]Adaptive Server connection failed");
// For an unreachable server nothing is blamed on encryption, and no probe is made.
const QString kFreeTdsUnreachable = QStringLiteral(
    "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist");
// The Windows driver names the certificate or encryption problem itself, so the rows that use its
// text never need the probe.
const QString kDriver18Untrusted = QStringLiteral(
    "[Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: The certificate chain was issued by an authority that is "
    "not trusted.");
const QString kDriver18NoEncryption = QStringLiteral(
    "[Microsoft][ODBC Driver 18 for SQL Server]Client unable to establish connection because an error was encountered "
    "during handshakes before login. The instance of SQL Server you attempted to connect to does not support "
    "encryption.");

}  // namespace

// The connection test's words for a failed connection: from the driver's text, and where FreeTDS
// does not say, from what the probe found.
class TestConnectionRefusal : public QObject {
    Q_OBJECT

private slots:
    void explains_data();
    void explains();
    void probeAsksTheServerAsTyped_data();
    void probeAsksTheServerAsTyped();
};

void TestConnectionRefusal::explains_data()
{
    QTest::addColumn<QString>("encrypt");
    QTest::addColumn<bool>("trust");
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<int>("finding");  // what the probe finds; -1: the probe must not be asked
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hint"); // the start of the details

    // -1 is not a Finding value; explains clamps it to zero before the enum cast and expects zero
    // probe calls for these rows.
    const int notAsked = -1;
    const int untrusted = int(TlsProbe::Finding::Untrusted);
    // FreeTDS only says the line was dropped, so under Mandatory the probe's finding picks the
    // message: Untrusted and NoEncryption each get their own message, and any other finding gets
    // the plain one.
    QTest::newRow("freetds, certificate not trusted")
        << "Mandatory" << false << kFreeTdsDropped << untrusted << kUntrusted << "The connection is encrypted only";
    QTest::newRow("freetds, no encryption")
        << "Mandatory" << false << kFreeTdsDropped << int(TlsProbe::Finding::NoEncryption) << kNoEncryption
        << "Choose \"Optional\"";
    // Trusting the certificate does not help when the server offers no encryption, so the message
    // stays the same.
    QTest::newRow("freetds trusting, no encryption")
        << "Mandatory" << true << kFreeTdsDropped << int(TlsProbe::Finding::NoEncryption) << kNoEncryption
        << "Choose \"Optional\"";
    // The certificate passed; whatever dropped the line, it was not encryption.
    QTest::newRow("freetds, certificate trusted") << "Mandatory" << false << kFreeTdsDropped
                                                  << int(TlsProbe::Finding::Trusted) << kPlain << "[FreeTDS]";
    QTest::newRow("freetds, handshake failed otherwise") << "Mandatory" << false << kFreeTdsDropped
                                                         << int(TlsProbe::Finding::Failed) << kPlain << "[FreeTDS]";
    QTest::newRow("freetds, probe unanswered") << "Mandatory" << false << kFreeTdsDropped
                                               << int(TlsProbe::Finding::Unreached) << kPlain << "[FreeTDS]";
    // The server answered the login: encryption was in place.
    QTest::newRow("freetds, login refused by the server")
        << "Mandatory" << false << kFreeTdsLoginFailed << notAsked << kPlain << "[FreeTDS]";
    QTest::newRow("freetds, server unreachable")
        << "Mandatory" << false << kFreeTdsUnreachable << notAsked << kPlain << "[FreeTDS]";
    // Under Optional the message is plain whatever the driver says, and the probe is not asked.
    QTest::newRow("optional never blames encryption")
        << "Optional" << false << kFreeTdsDropped << notAsked << kPlain << "[FreeTDS]";
    QTest::newRow("windows driver, untrusted authority")
        << "Mandatory" << false << kDriver18Untrusted << notAsked << kUntrusted << "The connection is encrypted only";
    // A host name mismatch from the Windows driver also counts as untrusted.
    QTest::newRow("windows driver, host name mismatch")
        << "Mandatory" << false << "[Microsoft][ODBC Driver 17 for SQL Server]SSL Provider: The target principal name "
                                   "is incorrect."
        << notAsked << kUntrusted << "The connection is encrypted only";
    QTest::newRow("windows driver, no encryption")
        << "Mandatory" << false << kDriver18NoEncryption << notAsked << kNoEncryption << "Choose \"Optional\"";
    QTest::newRow("windows driver, optional") << "Optional" << false << kDriver18Untrusted << notAsked << kPlain
                                              << "[Microsoft]";
}

void TestConnectionRefusal::explains()
{
    QFETCH(QString, encrypt);
    QFETCH(bool, trust);
    QFETCH(QString, driverText);
    QFETCH(int, finding);
    QFETCH(QString, message);
    QFETCH(QString, hint);

    ConnectionDetails details;
    details.server = QStringLiteral("db.example.com");
    details.port = QStringLiteral("1433");
    // Any value other than "Optional" means Mandatory.
    details.encryption = encrypt == QLatin1String("Optional") ? Encryption::Optional : Encryption::Mandatory;
    details.trustServerCertificate = trust;
    int asked = 0;
    // The lambda answers with the row's finding only for the server set above; any other server
    // gets a default TlsProbe. If ExplainRefusal passed altered details, the message would come
    // out wrong.
    const ConnectionRefusal refusal = ExplainRefusal(details, driverText, [&](const ConnectionDetails& given) {
        ++asked;
        TlsProbe probe;
        // qMax keeps -1 out of the enum cast; for those rows the lambda must not run anyway, which
        // the check on asked confirms.
        probe.finding = TlsProbe::Finding(qMax(finding, 0));
        // These words reach the detail only for Untrusted, which the last check looks for.
        probe.words = QStringLiteral("The certificate is NOT trusted. The certificate issuer is unknown.");
        return given.server == details.server ? probe : TlsProbe();
    });

    // Rows with a finding expect exactly one probe call, and rows with -1 expect none.
    QCOMPARE(asked, finding == -1 ? 0 : 1);
    QCOMPARE(refusal.text, message);
    // The detail must begin with the hint named in the row.
    QVERIFY2(refusal.detail.startsWith(hint), qPrintable(refusal.detail));
    // The driver's words always come last, as they were.
    QVERIFY2(refusal.detail.endsWith(driverText), qPrintable(refusal.detail));
    if (finding == int(TlsProbe::Finding::Untrusted))
        QVERIFY(refusal.detail.contains(QStringLiteral("The certificate issuer is unknown.")));
}

void TestConnectionRefusal::probeAsksTheServerAsTyped_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("local");

    // Nothing listens there: the probe must give up at once, never claim a finding.
    QTest::newRow("no port") << "127.0.0.1" << "" << false;
    // A port that is not a number must also give up without connecting.
    QTest::newRow("port not a number") << "127.0.0.1" << "x1" << false;
    // No browser service answers here: given up after its short wait.
    QTest::newRow("named instance, no browser service") << "127.0.0.1\\SALES" << "1" << true;
    // An empty server name is given up on as well.
    QTest::newRow("empty server") << "" << "1433" << false;
}

void TestConnectionRefusal::probeAsksTheServerAsTyped()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(bool, local);

    ConnectionDetails details;
    details.server = server;
    details.port = port;
    // The local flag makes the named-instance row look its port up through the browser service
    // instead of using the typed port.
    details.localConnection = local;
    details.encryption = Encryption::Mandatory;
    QElapsedTimer clock;
    clock.start();
    // The findings are compared as ints, so a failure prints numbers.
    QCOMPARE(int(ProbeServerTls(details).finding), int(TlsProbe::Finding::Unreached));
    // The three-second limit covers every row, including the wait for a browser answer that never
    // comes.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestConnectionRefusal)
#include "tst_connectionrefusal.moc"
