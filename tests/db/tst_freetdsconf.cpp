/*
 * Tests the program's private freetds.conf. PrepareOdbcEnvironment points FREETDSCONF at a file in
 * a folder only the owner may enter. PreparedConnectionString writes one section per server for
 * mandatory encryption, naming SSL_CERT_FILE as its authorities file, and refuses names that such
 * a section cannot carry. initTestCase must run first: it clears FREETDSCONF, installs the
 * environment and writes a readable authorities list. cleanup clears SSL_CERT_FILE after each
 * test, so each test sets its own. All tests share the one file, so sections written by earlier
 * tests stay in it.
 */
#include "connectioncheck.h"
#include "database.h"
#include "freetdsconf.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only the server varies between calls. Mandatory encryption is what makes
// PreparedConnectionString write a section; optionalAndTrustedNeedNoSection shows that the other
// settings write none.
ConnectionDetails Mandatory(const QString& server)
{
    ConnectionDetails details;
    details.server = server;
    details.port = QStringLiteral("1433");
    details.database = QStringLiteral("Sales");
    details.userName = QStringLiteral("reader");
    details.password = QStringLiteral("pw");
    details.encryption = Encryption::Mandatory;
    return details;
}

// Masks the owner, group and other flags of Qt's permissions and leaves out the current-user
// flags, so the comparisons below see only those three classes.
const QFileDevice::Permissions kOwnerGroupOther(0x7077);

QString Content(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields a marker text rather than an empty string, so a failed
    // read shows up in the printed content.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

// Returns the DbError's description, or an empty string when preparing succeeds. Exceptions of any
// other type pass through to the test.
QString FailureOf(const ConnectionDetails& details)
{
    try {
        PreparedConnectionString(details);
    } catch (const DbError& error) {
        return error.description();
    }
    return {};
}

}  // namespace

// The program's own freetds.conf: where it is, who may read it, which sections it holds.
class TestFreeTdsConf : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { qunsetenv("SSL_CERT_FILE"); }

    void fileIsPrivate();
    void sectionsAreAddedAndReplaced();
    void optionalAndTrustedNeedNoSection();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();

private:
    QTemporaryDir m_authorities;
    QString m_list;
};

void TestFreeTdsConf::initTestCase()
{
    qunsetenv("FREETDSCONF");
    PrepareOdbcEnvironment();
    m_list = m_authorities.filePath(QStringLiteral("authorities.pem"));
    QFile list(m_list);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("not read here\n");
}

void TestFreeTdsConf::fileIsPrivate()
{
    const QString path = QFile::decodeName(qgetenv("FREETDSCONF"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(PrivateFreeTdsConf::path(), path);
    const QFileInfo folder(QFileInfo(path).path());
    // The folder must be readable, writable and enterable by its owner, with nothing at all for
    // group or others.
    QCOMPARE(folder.permissions() & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(folder.fileName().startsWith(QStringLiteral("velquor-")));

    qputenv("SSL_CERT_FILE", QFile::encodeName(m_list));
    PreparedConnectionString(Mandatory(QStringLiteral("private.example")));
    // The file exists only once a section has been written. It is then read/write for the owner,
    // with no execute bit and no access for anyone else.
    QCOMPARE(QFileInfo(path).permissions() & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The installation is once per process: a second call keeps the file FreeTDS already knows.
    PrepareOdbcEnvironment();
    // A second preparation must not move FREETDSCONF, or FreeTDS would go on reading the first
    // file.
    QCOMPARE(QFile::decodeName(qgetenv("FREETDSCONF")), path);
}

void TestFreeTdsConf::sectionsAreAddedAndReplaced()
{
    const QString path = PrivateFreeTdsConf::path();
    qputenv("SSL_CERT_FILE", QFile::encodeName(m_list));
    const QString first = PreparedConnectionString(Mandatory(QStringLiteral("alpha.example")));
    QCOMPARE(first, QStringLiteral("Driver={SQL Server};Servername=alpha.example;Port=1433;Database=Sales;Uid=reader;"
                                   "Pwd=pw;Encryption=require;"));
    // The text after the backslash becomes the instance line, while the section name keeps the
    // whole server text.
    PreparedConnectionString(Mandatory(QStringLiteral("beta.example\\SALES")));
    // FreeTDS matches section names without regard to letter case: one section, not two.
    PreparedConnectionString(Mandatory(QStringLiteral("ALPHA.example")));
    // The expected section carries the latest spelling, so writing "ALPHA.example" replaced the
    // "alpha.example" section instead of adding a second one. The case-blind count at the end of
    // this block confirms there is a single host line.
    const QString alpha = QStringLiteral("[ALPHA.example]\n\thost = ALPHA.example\n\tinstance = \n\tencryption = require\n"
                                         "\tca file = %1\n\tcheck certificate hostname = yes\n")
                              .arg(m_list);
    const QString beta = QStringLiteral("[beta.example\\SALES]\n\thost = beta.example\n\tinstance = SALES\n"
                                        "\tencryption = require\n\tca file = %1\n\tcheck certificate hostname = yes\n")
                             .arg(m_list);
    QString content = Content(path);
    QVERIFY2(content.contains(alpha), qPrintable(content));
    QVERIFY2(content.contains(beta), qPrintable(content));
    QCOMPARE(content.count(QStringLiteral("host = alpha.example"), Qt::CaseInsensitive), 1);

    // Another authorities file: the section follows it.
    const QString other = m_authorities.filePath(QStringLiteral("other.pem"));
    QVERIFY(QFile::copy(m_list, other));
    qputenv("SSL_CERT_FILE", QFile::encodeName(other));
    // The same server with a new SSL_CERT_FILE rewrites its section to name the new file. The beta
    // section stays exactly as it was.
    PreparedConnectionString(Mandatory(QStringLiteral("alpha.example")));
    content = Content(path);
    QVERIFY2(content.contains(QStringLiteral("[alpha.example]\n\thost = alpha.example\n\tinstance = \n"
                                             "\tencryption = require\n\tca file = %1\n")
                                  .arg(other)),
             qPrintable(content));
    QVERIFY(content.contains(beta));
}

void TestFreeTdsConf::optionalAndTrustedNeedNoSection()
{
    qputenv("SSL_CERT_FILE", QFile::encodeName(m_list));
    ConnectionDetails optional = Mandatory(QStringLiteral("optional.example"));
    optional.encryption = Encryption::Optional;
    // Neither setting needs certificate checks from the file, so the prepared string equals the
    // plain built one and no section is written.
    QCOMPARE(PreparedConnectionString(optional), BuildConnectionString(optional));
    ConnectionDetails trusted = Mandatory(QStringLiteral("trusted.example"));
    trusted.trustServerCertificate = true;
    QCOMPARE(PreparedConnectionString(trusted), BuildConnectionString(trusted));
    const QString content = Content(PrivateFreeTdsConf::path());
    QVERIFY(!content.contains(QStringLiteral("optional.example")));
    QVERIFY(!content.contains(QStringLiteral("trusted.example")));
}

void TestFreeTdsConf::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("authorities");  // "<list>": a readable file
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("refusal");      // the start of the message; empty: none

    QTest::newRow("readable list") << "<list>" << "ok.example" << "";
    QTest::newRow("missing list") << "/nonexistent/ca.pem" << "missing.example"
                                  << "The file of trusted certificate authorities \"/nonexistent/ca.pem\" cannot be read";
    // FreeTDS would read the name only up to ";" or "#".
    QTest::newRow("list name with a semicolon") << "/tmp/a;b.pem" << "semicolon.example"
                                                << "The file of trusted certificate authorities \"/tmp/a;b.pem\" cannot be named";
    QTest::newRow("list name with a comment sign") << "/tmp/a#b.pem" << "comment.example"
                                                   << "The file of trusted certificate authorities \"/tmp/a#b.pem\" cannot be named";
    QTest::newRow("list name with doubled blanks") << "/tmp/a  b.pem" << "blanks.example"
                                                   << "The file of trusted certificate authorities \"/tmp/a  b.pem\" cannot be named";
    QTest::newRow("server a section cannot carry") << "<list>" << "bad;server" << "The server name cannot be checked";
}

void TestFreeTdsConf::refusedBeforeAnythingIsSent()
{
    QFETCH(QString, authorities);
    QFETCH(QString, server);
    QFETCH(QString, refusal);

    // The "<list>" marker stands for the readable file from initTestCase. Every other value is
    // used as the path itself.
    qputenv("SSL_CERT_FILE", QFile::encodeName(authorities == QLatin1String("<list>") ? m_list : authorities));
    const QString failure = FailureOf(Mandatory(server));
    if (refusal.isEmpty())
        QCOMPARE(failure, QString());
    else
        QVERIFY2(failure.startsWith(refusal), qPrintable(failure));
    // A section for the server exists exactly when there was no refusal, so a refused preparation
    // leaves the file untouched.
    QCOMPARE(Content(PrivateFreeTdsConf::path()).contains(QLatin1Char('[') + server + QLatin1Char(']')), refusal.isEmpty());
    // The silent check gives the same reason without any connection made.
    if (!refusal.isEmpty())
        QVERIFY(TryConnect(Mandatory(server)).startsWith(refusal));
}

QTEST_GUILESS_MAIN(TestFreeTdsConf)
#include "tst_freetdsconf.moc"
