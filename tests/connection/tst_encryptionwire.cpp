/*
 * Drives real connections through the FreeTDS ODBC driver to a TdsTlsListener on loopback and
 * checks both the wire and the message shown. On the wire it checks which ENCRYPTION value the
 * pre-login asked for, whether the TLS handshake finished, and whether the LOGIN7 record came at
 * all and whether it came inside TLS; it also checks which of three messages the connection test
 * gave. initTestCase uses the openssl command to make a test authority, a server certificate for
 * localhost signed by it, and a second authority that signed nothing here. Each row then points
 * SSL_CERT_FILE at one authority to decide what the driver trusts, fills Form1's fields and
 * presses its test button, and reads the listener's record of connections after the prompt. A last
 * test checks the silent start-up connection against stored settings.
 */
#include "connectioncheck.h"
#include "form1.h"
#include "recordingprompts.h"
#include "settingsstore.h"
#include "tdstlslistener.h"
#include "testenvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPlain = QStringLiteral("Could not connect. Please check with your administrator.");
const QString kUntrusted = QStringLiteral("Could not connect. The server's certificate is not trusted.");
const QString kNoEncryption = QStringLiteral("Could not connect. The server offers no encryption.");

// ENCRYPTION option values of the TDS pre-login: off, on and not supported.
constexpr quint8 kEncryptOff = 0x00;
constexpr quint8 kEncryptOn = 0x01;
constexpr quint8 kEncryptNotSupported = 0x02;

// Runs openssl in the certificate folder, so the relative file names in the arguments land there;
// it succeeds only on a normal exit with code 0 within one minute.
bool RunOpenSsl(const QString& folder, const QStringList& arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

}  // namespace

// Encryption on the wire through FreeTDS, registered as "SQL Server": what the pre-login asks for,
// whether the login travels inside TLS, and what the connection test says, against a loopback
// server whose certificate the test set-up makes.
class TestEncryptionWire : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { ClearSettings(); }
    void cleanup() { qunsetenv("SSL_CERT_FILE"); }

    void onTheWire_data();
    void onTheWire();
    void namedInstanceRefusedForItsCertificate();
    void automaticConnectionAtStart_data();
    void automaticConnectionAtStart();

private:
    QTemporaryDir m_certificates;
};

void TestEncryptionWire::initTestCase()
{
    // Settings and the driver registration go to places private to the test.
    UsePrivateSettingsFolder();
    // Registers the FreeTDS driver library, from its path fixed at build time, in a driver list
    // private to the test.
    InstallPrivateDriverList("FreeTDS", "Driver=" VELQUOR_FREETDS_ODBC_DRIVER "\n");
    // TDSVER is removed so no protocol version from the environment overrides what FreeTDS
    // chooses.
    qunsetenv("TDSVER");
    PrepareOdbcEnvironment();

    // An authority of the test's own with a server certificate for "localhost" only, and a
    // second authority that issued nothing here.
    const QString folder = m_certificates.path();
    QFile extensions(m_certificates.filePath(QStringLiteral("server.ext")));
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QString ec = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    // P-256 keys made with -nodes need no passphrase, and every certificate lasts two days. If
    // this first openssl run fails, the whole test case is skipped rather than failed.
    if (!RunOpenSsl(folder, {"req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", "ca.key", "-out",
                             "ca.crt", "-days", "2", "-subj", "/CN=Velquor Test Authority"}))
        QSKIP("openssl could not make the test's certificates (scripts/setup installs it).");
    QVERIFY(RunOpenSsl(folder, {"req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", "other.key",
                                "-out", "other.crt", "-days", "2", "-subj", "/CN=Velquor Other Authority"}));
    QVERIFY(RunOpenSsl(folder, {"req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", "server.key", "-out",
                                "server.csr", "-subj", "/CN=localhost"}));
    // Signs the localhost request with the test authority; -CAcreateserial writes the serial file
    // beside it on first use.
    QVERIFY(RunOpenSsl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"}));
}

void TestEncryptionWire::onTheWire_data()
{
    QTest::addColumn<QString>("encrypt");   // the list's choice
    QTest::addColumn<bool>("trust");        // "Trust server certificate"
    QTest::addColumn<QString>("authority"); // the authorities file: "ca" issued the server's certificate
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("offer");         // the server's pre-login answer
    QTest::addColumn<int>("asked");         // the pre-login's ENCRYPTION option from the driver
    QTest::addColumn<QString>("login");     // "none", "clear" or "tls"
    QTest::addColumn<QString>("message");

    // The listener never answers a login, so a login that arrives still ends in the plain message.
    QTest::newRow("mandatory, authority not trusted")
        << "Mandatory" << false << "other" << "localhost" << int(kEncryptOn) << int(kEncryptOn) << "none" << kUntrusted;
    // Trusting "ca" lets the handshake finish, and the login then travels inside TLS; because the
    // listener never answers it, the message is the plain one.
    QTest::newRow("mandatory, authority trusted")
        << "Mandatory" << false << "ca" << "localhost" << int(kEncryptOn) << int(kEncryptOn) << "tls" << kPlain;
    QTest::newRow("mandatory, certificate names another host")
        << "Mandatory" << false << "ca" << "127.0.0.1" << int(kEncryptOn) << int(kEncryptOn) << "none" << kUntrusted;
    QTest::newRow("mandatory, server certificate trusted as it is")
        << "Mandatory" << true << "other" << "127.0.0.1" << int(kEncryptOn) << int(kEncryptOn) << "tls" << kPlain;
    // A server answering 0x02 to a Mandatory request gets no login at all, whether the certificate
    // is trusted or not.
    QTest::newRow("mandatory, server without encryption")
        << "Mandatory" << false << "ca" << "localhost" << int(kEncryptNotSupported) << int(kEncryptOn) << "none"
        << kNoEncryption;
    QTest::newRow("mandatory trusting, server without encryption")
        << "Mandatory" << true << "ca" << "localhost" << int(kEncryptNotSupported) << int(kEncryptOn) << "none"
        << kNoEncryption;
    // As before: whatever the server offers, and no certificate is checked.
    QTest::newRow("optional, server without encryption")
        << "Optional" << false << "other" << "localhost" << int(kEncryptNotSupported) << int(kEncryptOff) << "clear"
        << kPlain;
    // Under Optional the driver asks 0x00, yet a server answering 0x01 still moves the login into
    // TLS, with no certificate check even though only "other" is trusted.
    QTest::newRow("optional, server with encryption")
        << "Optional" << false << "other" << "localhost" << int(kEncryptOn) << int(kEncryptOff) << "tls" << kPlain;
}

void TestEncryptionWire::onTheWire()
{
    QFETCH(QString, encrypt);
    QFETCH(bool, trust);
    QFETCH(QString, authority);
    QFETCH(QString, server);
    QFETCH(int, offer);
    QFETCH(int, asked);
    QFETCH(QString, login);
    QFETCH(QString, message);

    // OpenSSL reads its trusted authorities from SSL_CERT_FILE, so this row's file decides what
    // the driver trusts; cleanup unsets the variable.
    qputenv("SSL_CERT_FILE", QFile::encodeName(m_certificates.filePath(authority + QStringLiteral(".crt"))));
    // The listener is built before the form so that its port can be typed into the form.
    const TdsTlsListener listener(quint8(offer), m_certificates.filePath(QStringLiteral("server.crt")),
                                  m_certificates.filePath(QStringLiteral("server.key")));
    RecordingPrompts prompts;
    Form1 form;
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(server);
    form.findChild<QLineEdit*>(QStringLiteral("Text9"))->setText(QString::number(listener.port()));
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("reader"));
    // The semicolon in the password checks that it is braced in the connection string and reaches
    // the server whole.
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(QStringLiteral("se;cret"));
    form.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("Sales"));
    // Combo1 holds the encryption choice, and Check7 is "Trust server certificate".
    form.findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(encrypt);
    form.findChild<QCheckBox*>(QStringLiteral("Check7"))->setChecked(trust);

    // Runs the connection test; because the listener never answers a login, every row ends in
    // exactly one failure prompt.
    form.PushButton5_Click();

    QCOMPARE(prompts.calls().size(), 1);
    QCOMPARE(prompts.calls().first().text, message);
    const QString detail = prompts.calls().first().detail;
    // The detail ends with FreeTDS's own words, which include this line whatever the cause.
    QVERIFY2(detail.contains(QStringLiteral("Adaptive Server connection failed")), qPrintable(detail));
    if (message == kUntrusted)
        QVERIFY2(detail.contains(QStringLiteral("tick \"Trust server certificate\"")), qPrintable(detail));
    if (message == kNoEncryption)
        QVERIFY2(detail.contains(QStringLiteral("Choose \"Optional\"")), qPrintable(detail));

    // The first connection is the driver's; a second one is the probe's (a failure under
    // Mandatory only), which never logs in.
    const int connections = encrypt == QLatin1String("Optional") ? 1 : 2;
    // The listener records on its own thread, so the count can lag behind the prompt; QTRY polls
    // for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(listener.seen().size(), connections, 10000);
    const QList<TdsTlsListener::Seen> seen = listener.seen();
    // The first entry is the driver's connection, since seen keeps arrival order.
    const TdsTlsListener::Seen driver = seen.first();
    QCOMPARE(driver.clientEncryption, asked);
    QCOMPARE(driver.handshakeDone, login == QLatin1String("tls"));
    if (login == QLatin1String("none")) {
        QVERIFY2(driver.login.isEmpty(), "a login reached a server that was refused");
    } else {
        QCOMPARE(driver.loginInsideTls, login == QLatin1String("tls"));
        // LoginText reads strings from the LOGIN7 body at fixed offsets: 40 for the user name, 44
        // for the password (read with the flag set, as LOGIN7 stores passwords scrambled) and 68
        // for the database.
        QCOMPARE(LoginText(driver.login, 40), QStringLiteral("reader"));
        QCOMPARE(LoginText(driver.login, 44, true), QStringLiteral("se;cret"));
        QCOMPARE(LoginText(driver.login, 68), QStringLiteral("Sales"));
    }
    if (connections == 2) {
        // The probe asks for encryption and stops before any login.
        QCOMPARE(seen.at(1).clientEncryption, int(kEncryptOn));
        QVERIFY(seen.at(1).login.isEmpty());
    }
    // CanConnect on the same details must fail too, because the listener never completes a login.
    QVERIFY(!CanConnect(form.details()));
}

// A local named instance: the driver and the probe both find its port through the browser service.
void TestEncryptionWire::namedInstanceRefusedForItsCertificate()
{
    // Only "other" is trusted, so the handshake fails on the chain.
    qputenv("SSL_CERT_FILE", QFile::encodeName(m_certificates.filePath(QStringLiteral("other.crt"))));
    const TdsTlsListener listener(kEncryptOn, m_certificates.filePath(QStringLiteral("server.crt")),
                                  m_certificates.filePath(QStringLiteral("server.key")), QStringLiteral("VELQ"));
    // The test is skipped, not failed, when the listener could not bind the browser port.
    if (!listener.browsing())
        QSKIP("UDP port 1434 on 127.0.0.1 is in use; the named-instance form is not checked.");
    RecordingPrompts prompts;
    Form1 form;
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("localhost\\VELQ"));
    form.findChild<QLineEdit*>(QStringLiteral("Text9"))->setText(QStringLiteral("9"));  // plays no part
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("reader"));
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(QStringLiteral("secret"));
    form.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("Sales"));
    // Check6 sets the local flag; with it set the port is left out and the instance name decides
    // where to connect.
    form.findChild<QCheckBox*>(QStringLiteral("Check6"))->setChecked(true);
    form.findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("Mandatory"));

    form.PushButton5_Click();

    QCOMPARE(prompts.calls().size(), 1);
    QCOMPARE(prompts.calls().first().text, kUntrusted);
    QTRY_COMPARE_WITH_TIMEOUT(listener.seen().size(), 2, 10000);
    // The browser service is asked for VELQ twice: once by the driver and once by the probe.
    QCOMPARE(listener.instancesAsked(), (QStringList{"VELQ", "VELQ"}));
    QCOMPARE(listener.seen().first().clientEncryption, int(kEncryptOn));
    // The refused driver connection sent no login.
    QVERIFY(listener.seen().first().login.isEmpty());
}

void TestEncryptionWire::automaticConnectionAtStart_data()
{
    QTest::addColumn<QString>("stored");  // "Encrypt" in the store; null: not stored
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("loginInClear");

    // With Mandatory stored, the driver asks 0x01, and because this server answers 0x02, no login
    // is sent.
    QTest::newRow("stored Mandatory") << "Mandatory" << int(kEncryptOn) << false;
    // Details an earlier version stored keep connecting as they did.
    QTest::newRow("stored by an earlier version") << QString() << int(kEncryptOff) << true;
}

// The silent check at start-up follows the stored choice like every other connection.
void TestEncryptionWire::automaticConnectionAtStart()
{
    QFETCH(QString, stored);
    QFETCH(int, asked);
    QFETCH(bool, loginInClear);

    // This server offers no encryption, so only a client asking 0x00 goes on to send its login in
    // clear.
    const TdsTlsListener listener(kEncryptNotSupported, m_certificates.filePath(QStringLiteral("server.crt")),
                                  m_certificates.filePath(QStringLiteral("server.key")));
    WriteSetting(QStringLiteral("MSServer"), QStringLiteral("localhost"));
    WriteSetting(QStringLiteral("MSPort"), QString::number(listener.port()));
    WriteSetting(QStringLiteral("MSUser"), QStringLiteral("reader"));
    WriteSetting(QStringLiteral("MSPassword"), QStringLiteral("secret"));
    WriteSetting(QStringLiteral("MSDatabase"), QStringLiteral("Sales"));
    // A null row, not an empty one, means nothing is stored, and isNull tells the two apart.
    if (!stored.isNull())
        WriteSetting(QStringLiteral("Encrypt"), stored);
    RecordingPrompts prompts;
    Form1 form;
    // Form_Load runs the silent start-up check against the stored settings.
    form.Form_Load();

    // The count is polled, since the listener records connections on its own thread.
    QTRY_COMPARE_WITH_TIMEOUT(listener.seen().size(), 1, 10000);
    const TdsTlsListener::Seen seen = listener.seen().first();
    QCOMPARE(seen.clientEncryption, asked);
    // A non-empty login means the driver sent it, and here it can only have come in clear, as this
    // server never offers TLS.
    QCOMPARE(!seen.login.isEmpty(), loginInClear);
    QVERIFY(prompts.calls().isEmpty());  // a failed check at start-up stays silent
}

QTEST_MAIN(TestEncryptionWire)
#include "tst_encryptionwire.moc"
