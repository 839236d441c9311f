/*
 * Checks against a live T-SQL server how the connection's encryption setting and certificate trust
 * decide whether a session connects and whether it is encrypted. Each test sets SSL_CERT_FILE to
 * choose which authorities the TLS layer trusts, and cleanup unsets it so no test inherits
 * another's trust. init creates a scratch database only when a live server is configured, and
 * cleanup drops it only if one was made. EncryptOption asks the server itself, so each verdict
 * comes from the server's view of the session rather than from the client's settings.
 */
#include "changeengine.h"
#include "connectioncheck.h"
#include "form1.h"
#include "liveserver.h"
#include "livetestmain.h"
#include "recordingobserver.h"
#include "recordingprompts.h"
#include "testenvironment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

namespace {

// The exact text the connection test must show when the certificate's issuer is not among the
// trusted authorities; the untrusted-certificate test compares the single prompt against it.
const QString kUntrusted = QStringLiteral("Could not connect. The server's certificate is not trusted.");
// Debian's list of the authorities it trusts: it holds no test authority.
const QByteArray kSystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

// Encrypted sessions on a real T-SQL server with TLS: VELQUOR_TEST_SQLSERVER names it and
// VELQUOR_TEST_SQLSERVER_CA the authority that issued its certificate (for the server's name as
// given there). The server reports each session's encryption in sys.dm_exec_connections.
class TestLiveEncryption : public QObject {
    Q_OBJECT

private:
    QString m_database;

    // trust defaults to false, so the server's certificate is checked against SSL_CERT_FILE unless
    // a test asks otherwise.
    ConnectionDetails details(Encryption encryption, bool trust = false) const
    {
        ConnectionDetails details = LiveServer::detailsFor(m_database);
        details.encryption = encryption;
        details.trustServerCertificate = trust;
        return details;
    }

    // What the server says of the session that a connection with the details gets.
    static QString EncryptOption(const ConnectionDetails& details)
    {
        DbConnection connection;
        connection.setConnectionTimeout(kConnectionCheckTimeoutSeconds);
        connection.open(details);
        DbRecordSet session;
        session.open(QStringLiteral("SELECT encrypt_option FROM sys.dm_exec_connections WHERE session_id = @@SPID"),
                     connection, DbRecordSet::Cursor::ForwardOnly);
        // With no matching row the result is "<no row>", which no test expects, so the comparison
        // fails showing that text instead of an empty value.
        return session.eof() ? QStringLiteral("<no row>") : ValueAsText(session.value(0));
    }

    static void TrustTheServersAuthority()
    {
        // An empty or unset variable skips the test, since a mandatory connection could not verify
        // the certificate without the issuing authority.
        const QByteArray authority = qgetenv("VELQUOR_TEST_SQLSERVER_CA");
        if (authority.isEmpty())
            QSKIP("Set VELQUOR_TEST_SQLSERVER_CA to the authority that issued the live server's certificate.");
        qputenv("SSL_CERT_FILE", authority);
    }

private slots:
    void initTestCase()
    {
        UsePrivateSettingsFolder();
        LiveServer::InstallDriverList();
    }

    void init()
    {
        m_database.clear();
        // Left empty otherwise, so cleanup has nothing to drop.
        if (LiveServer::configured())
            m_database = LiveServer::createScratchDatabase();
    }

    void cleanup()
    {
        // Unset first, before the drop, so the next test starts with the process's default trust.
        qunsetenv("SSL_CERT_FILE");
        if (!m_database.isEmpty())
            LiveServer::dropScratchDatabase(m_database);
    }

    void mandatoryEncryptsEverySession()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        TrustTheServersAuthority();
        const ConnectionDetails mandatory = details(Encryption::Mandatory);
        QCOMPARE(TryConnect(mandatory), QString());
        QCOMPARE(EncryptOption(mandatory), QStringLiteral("TRUE"));

        // The change run's own session, as its UPDATE sees itself.
        LiveServer::exec(m_database,
                         {QStringLiteral("CREATE TABLE Names (Id int PRIMARY KEY, Name nvarchar(40) NULL)"),
                          QStringLiteral("CREATE TABLE SessionLog (encrypt_option nvarchar(40) NULL)"),
                          QStringLiteral("INSERT INTO Names VALUES (1, N'anna'), (2, N'bert')"),
                          QStringLiteral("CREATE TRIGGER NamesLog ON Names AFTER UPDATE AS INSERT INTO SessionLog "
                                         "SELECT encrypt_option FROM sys.dm_exec_connections WHERE session_id = @@SPID")});
        // The trigger records the encryption of whichever session runs each UPDATE, so the log
        // shows the engine's own sessions, not the setup connection's.
        ChangeEngine engine(mandatory, ChangeTarget{TableName(QStringLiteral("Names")), QStringLiteral("Name"),
                                                    CaseMode::Upper});
        RecordingObserver observer;
        engine.open();
        engine.readColumn();
        QVERIFY(engine.run(observer));
        QCOMPARE(Texts(LiveServer::column(m_database, QStringLiteral("SELECT Name FROM Names ORDER BY Id"))),
                 (QStringList{"ANNA", "BERT"}));
        const QStringList logged = Texts(LiveServer::column(m_database, QStringLiteral("SELECT encrypt_option FROM SessionLog")));
        // Without this check, an empty log would equal an empty all-"TRUE" list and pass.
        QVERIFY(!logged.isEmpty());
        QCOMPARE(logged, QStringList(logged.size(), QStringLiteral("TRUE")));
    }

    void untrustedCertificateIsRefused()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        // The system list holds no test authority, so the server's certificate cannot be verified.
        qputenv("SSL_CERT_FILE", kSystemAuthorities);
        QVERIFY(!CanConnect(details(Encryption::Mandatory)));

        // The connection test names the cause, found by asking the server itself.
        RecordingPrompts prompts;
        Form1 form;
        const ConnectionDetails mandatory = details(Encryption::Mandatory);
        // The fields are reached by object name, and each is filled from the same details the
        // failing CanConnect check used.
        form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(mandatory.server);
        form.findChild<QLineEdit*>(QStringLiteral("Text9"))->setText(mandatory.port);
        form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(mandatory.userName);
        form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(mandatory.password);
        form.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(mandatory.database);
        form.findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("Mandatory"));
        form.PushButton5_Click();
        // Exactly one prompt: the cause is reported once, with no second message.
        QCOMPARE(prompts.calls().size(), 1);
        QCOMPARE(prompts.calls().first().text, kUntrusted);
    }

    void trustedServerCertificateConnectsEncrypted()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        qputenv("SSL_CERT_FILE", kSystemAuthorities);
        // Trusting the server certificate skips verification, so the connection succeeds even with
        // only the system authorities.
        const ConnectionDetails trusting = details(Encryption::Mandatory, true);
        QCOMPARE(TryConnect(trusting), QString());
        QCOMPARE(EncryptOption(trusting), QStringLiteral("TRUE"));
    }

    // As before: FreeTDS encrypts the login only.
    void optionalIsAsBefore()
    {
        VELQUOR_REQUIRE_LIVE_SERVER();
        qputenv("SSL_CERT_FILE", kSystemAuthorities);
        // The system authorities are set here too, so the "FALSE" result is reached without any
        // trusted test authority.
        QCOMPARE(EncryptOption(details(Encryption::Optional)), QStringLiteral("FALSE"));
    }
};

VELQUOR_LIVE_TEST_MAIN(TestLiveEncryption)
#include "tst_encryption.moc"
