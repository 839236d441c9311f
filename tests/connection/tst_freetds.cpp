#include "connectioncheck.h"
#include "form1.h"
#include "loginrecord.h"
#include "recordingprompts.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString kCouldNotConnect = QStringLiteral("Could not connect. Please check with your administrator.");

ConnectionDetails LoopbackDetails(quint16 port)
{
    ConnectionDetails details;
    details.server = QStringLiteral("127.0.0.1");
    details.port = QString::number(port);
    details.database = QStringLiteral("Sales");
    details.userName = QStringLiteral("reader");
    details.password = QStringLiteral("secret");
    return details;
}

// A loopback port on which nothing listens.
quint16 ClosedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FillForm(Form1& form, const ConnectionDetails& details)
{
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(details.server);
    form.findChild<QLineEdit*>(QStringLiteral("Text9"))->setText(details.port);
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(details.userName);
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(details.password);
    form.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(details.database);
}

// One whole TDS packet: the 8-byte header, whose bytes 2 and 3 hold the length, and its body.
QByteArray ReadPacket(QTcpSocket& socket)
{
    QElapsedTimer waited;
    waited.start();
    QByteArray packet;
    qsizetype length = 8;
    while (packet.size() < length && waited.elapsed() < 10000) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200))
            continue;
        packet += socket.read(length - packet.size());
        if (packet.size() >= 4)
            length = qMax<qsizetype>(8, (quint8(packet.at(2)) << 8) | quint8(packet.at(3)));
    }
    return packet.size() == length ? packet : QByteArray();
}

// A server's pre-login answer: version 15.0 and no encryption, so the login follows in clear.
QByteArray PreLoginAnswerWithoutEncryption()
{
    const QByteArray body = QByteArray::fromHex("00000b0006" "0100110001" "ff" "0f0007d00000" "02");
    QByteArray header = QByteArray::fromHex("0401000000000100");
    header[3] = char(8 + body.size());
    return header + body;
}


} // namespace

// The connection string's server and port against FreeTDS, registered as "SQL Server", over
// loopback listeners that play a server which never completes a login.
class TestFreeTds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { ClearSettings(); }

    void firstPacketReachesTheGivenPort();
    void closedPortFailsQuickly();
    void unansweringServerGivesUpWithinTheLoginTimeout();
    void detailsReachTheServerExactly_data();
    void detailsReachTheServerExactly();
    void serverAndPortReachTheWire_data();
    void unsendableDetailsNeverReachTheWire();
    void serverAndPortReachTheWire();
};

void TestFreeTds::initTestCase()
{
    UsePrivateSettingsFolder();
    // unixODBC reads its driver list once per process: this must come before any ODBC call.
    InstallPrivateDriverList("FreeTDS", "Driver=" VELQUOR_FREETDS_ODBC_DRIVER "\n");
    qunsetenv("TDSVER");
    PrepareOdbcEnvironment();
}

void TestFreeTds::firstPacketReachesTheGivenPort()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const ConnectionDetails details = LoopbackDetails(listener.serverPort());

    std::atomic<int> result{-1};
    std::unique_ptr<QThread> worker(QThread::create([&] { result = CanConnect(details) ? 1 : 0; }));
    worker->start();

    QVERIFY(listener.waitForNewConnection(10000));
    QTcpSocket* peer = listener.nextPendingConnection();
    QVERIFY(peer);
    QElapsedTimer waited;
    waited.start();
    while (peer->bytesAvailable() < 8 && waited.elapsed() < 10000)
        peer->waitForReadyRead(200);
    const QByteArray header = peer->read(8);
    QCOMPARE(header.size(), 8);
    QCOMPARE(quint8(header.at(0)), quint8(0x12));  // pre-login
    QCOMPARE(quint8(header.at(1)) & 0x01, 0x01);   // end of message
    peer->abort();

    QVERIFY(worker->wait(20000));
    QCOMPARE(result.load(), 0);
}

void TestFreeTds::closedPortFailsQuickly()
{
    const quint16 port = ClosedPort();
    QVERIFY(port != 0);
    const ConnectionDetails details = LoopbackDetails(port);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!CanConnect(details));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    RecordingPrompts prompts;
    Form1 form;
    FillForm(form, details);
    clock.restart();
    form.PushButton5_Click();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(prompts.calls().size(), 1);
    QCOMPARE(prompts.calls().first().kind, RecordingPrompts::Kind::Information);
    QCOMPARE(prompts.calls().first().text, kCouldNotConnect);
    QVERIFY(!prompts.calls().first().detail.isEmpty());
    QVERIFY(!prompts.calls().first().detail.contains(QStringLiteral("Timeout")));
}

void TestFreeTds::unansweringServerGivesUpWithinTheLoginTimeout()
{
    // The kernel completes the connection for the listener; nobody ever answers the driver.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    RecordingPrompts prompts;
    Form1 form;
    FillForm(form, LoopbackDetails(listener.serverPort()));

    QElapsedTimer clock;
    clock.start();
    form.PushButton5_Click();
    const qint64 elapsed = clock.elapsed();
    // Given up by the login time-out itself: not earlier for some other reason, not much later.
    QVERIFY2(elapsed >= (kConnectionCheckTimeoutSeconds - 3) * 1000, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < (kConnectionCheckTimeoutSeconds + 5) * 1000, qPrintable(QString::number(elapsed)));
    QVERIFY(listener.waitForNewConnection(0) || listener.hasPendingConnections());
    QCOMPARE(prompts.calls().size(), 1);
    QCOMPARE(prompts.calls().first().text, kCouldNotConnect);
    QVERIFY2(prompts.calls().first().detail.contains(QStringLiteral("Timeout expired")),
             qPrintable(prompts.calls().first().detail));
}

void TestFreeTds::detailsReachTheServerExactly_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");

    QTest::newRow("plain") << "reader" << "secret" << "Sales";
    QTest::newRow("empty password") << "reader" << "" << "Sales";
    QTest::newRow("spaces kept") << " reader" << "pass word " << "Sales";
    // Braced in the string, so the driver must see the text exactly as typed.
    QTest::newRow("semicolon in the password") << "reader" << "se;cret" << "Sales";
    QTest::newRow("semicolon and brace in the password") << "reader" << "a;b}c}" << "Sales";
    QTest::newRow("semicolon and final brace in the password") << "reader" << "p;w}" << "Sales";
    QTest::newRow("password starting with a brace") << "reader" << "{secret}" << "Sales";
    QTest::newRow("semicolon in user name and database") << "dom;user" << "pw" << "Sa;les";
}

void TestFreeTds::detailsReachTheServerExactly()
{
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QString, database);

    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    ConnectionDetails details = LoopbackDetails(listener.serverPort());
    details.userName = userName;
    details.password = password;
    details.database = database;

    std::atomic<int> result{-1};
    std::unique_ptr<QThread> worker(QThread::create([&] { result = CanConnect(details) ? 1 : 0; }));
    worker->start();
    QVERIFY(listener.waitForNewConnection(10000));
    QTcpSocket* peer = listener.nextPendingConnection();

    const QByteArray preLogin = ReadPacket(*peer);
    QCOMPARE(preLogin.isEmpty() ? 0 : quint8(preLogin.at(0)), 0x12);
    peer->write(PreLoginAnswerWithoutEncryption());
    peer->flush();
    const QByteArray login = ReadPacket(*peer);
    peer->abort();
    QVERIFY(worker->wait(20000));
    QCOMPARE(result.load(), 0);

    QCOMPARE(login.isEmpty() ? 0 : quint8(login.at(0)), 0x10);  // LOGIN7
    const QByteArray body = login.mid(8);
    QCOMPARE(LoginText(body, 40), userName);
    QCOMPARE(LoginText(body, 44, true), password);
    QCOMPARE(LoginText(body, 68), database);
}

namespace {

// What a login attempt put on the wire: the LOGIN7 record (empty when none came) and the port
// the driver connected to.
struct CapturedLogin {
    QByteArray body;
    quint16 port = 0;
};

// Plays SQL Server's browser service on UDP 1434 for one instance request: answers that the
// instance listens on `tcpPort`. Returns the instance name that was asked for.
QString AnswerInstanceRequest(QUdpSocket& browser, quint16 tcpPort)
{
    QElapsedTimer waited;
    waited.start();
    while (!browser.hasPendingDatagrams() && waited.elapsed() < 10000)
        browser.waitForReadyRead(200);
    if (!browser.hasPendingDatagrams())
        return {};
    QByteArray request(int(browser.pendingDatagramSize()), Qt::Uninitialized);
    QHostAddress sender;
    quint16 senderPort = 0;
    browser.readDatagram(request.data(), request.size(), &sender, &senderPort);
    if (request.isEmpty() || quint8(request.at(0)) != 0x04)  // CLNT_UCAST_INST
        return {};
    QByteArray instance = request.mid(1);
    if (instance.endsWith('\0'))
        instance.chop(1);
    const QByteArray text = "ServerName;VELQ;InstanceName;" + instance + ";IsClustered;No;Version;15.0.2000.5;tcp;"
                            + QByteArray::number(tcpPort) + ";;";
    QByteArray answer;
    answer.append(char(0x05));
    answer.append(char(text.size() & 0xff));
    answer.append(char(text.size() >> 8));
    answer.append(text);
    browser.writeDatagram(answer, sender, senderPort);
    return QString::fromLatin1(instance);
}

}  // namespace

void TestFreeTds::serverAndPortReachTheWire_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("form");  // "port", "default port" or "instance"

    QTest::newRow("server and port") << "127.0.0.1" << false << "port";
    QTest::newRow("host name and port") << "localhost" << false << "port";
    QTest::newRow("local connection to the default instance") << "127.0.0.1" << true << "default port";
    QTest::newRow("local connection to a named instance") << "127.0.0.1\\VELQ" << true << "instance";
}

// The server name in the login is exactly what was typed, nothing glued to it, and the driver
// reached the port that the connection form promises.
void TestFreeTds::serverAndPortReachTheWire()
{
    QFETCH(QString, server);
    QFETCH(bool, local);
    QFETCH(QString, form);

    QTcpServer listener;
    if (form == QLatin1String("default port")) {
        if (!listener.listen(QHostAddress::LocalHost, 1433))
            QSKIP("Port 1433 on 127.0.0.1 is in use (a server runs here); the default-port form is not checked.");
    } else {
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    }
    QUdpSocket browser;
    if (form == QLatin1String("instance") && !browser.bind(QHostAddress::LocalHost, 1434))
        QSKIP("UDP port 1434 on 127.0.0.1 is in use; the named-instance form is not checked.");

    ConnectionDetails details = LoopbackDetails(listener.serverPort());
    details.server = server;
    details.localConnection = local;
    if (local)
        details.port = QStringLiteral("9");  // must play no part

    std::atomic<int> result{-1};
    std::unique_ptr<QThread> worker(QThread::create([&] { result = CanConnect(details) ? 1 : 0; }));
    worker->start();
    if (form == QLatin1String("instance"))
        QCOMPARE(AnswerInstanceRequest(browser, listener.serverPort()), QStringLiteral("VELQ"));

    CapturedLogin captured;
    if (listener.waitForNewConnection(10000)) {
        QTcpSocket* peer = listener.nextPendingConnection();
        captured.port = peer->localPort();
        const QByteArray preLogin = ReadPacket(*peer);
        if (!preLogin.isEmpty() && quint8(preLogin.at(0)) == 0x12) {
            peer->write(PreLoginAnswerWithoutEncryption());
            peer->flush();
            const QByteArray login = ReadPacket(*peer);
            if (!login.isEmpty() && quint8(login.at(0)) == 0x10)
                captured.body = login.mid(8);
        }
        peer->abort();
    }
    QVERIFY(worker->wait(20000));
    QCOMPARE(result.load(), 0);

    QCOMPARE(captured.port, listener.serverPort());
    QVERIFY2(!captured.body.isEmpty(), "no login record arrived");
    if (form == QLatin1String("instance")) {
        // FreeTDS (1.3.17, and its sources to date) splits "host\\instance" in place and sends the
        // login's server name with a NUL where the backslash was.
        QEXPECT_FAIL("local connection to a named instance", "FreeTDS sends host, NUL, instance as the server name",
                     Continue);
    }
    QCOMPARE(LoginText(captured.body, 52), server);  // server name
    QCOMPARE(LoginText(captured.body, 40), details.userName);
    QCOMPARE(LoginText(captured.body, 44, true), details.password);
    QCOMPARE(LoginText(captured.body, 68), details.database);
}

// FreeTDS would end a braced password at its "};" and log in with the rest cut off: such
// details are refused in the window, and nothing is sent.
void TestFreeTds::unsendableDetailsNeverReachTheWire()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    ConnectionDetails details = LoopbackDetails(listener.serverPort());
    details.password = QStringLiteral("ab};Uid=sa");
    QVERIFY(!CanConnect(details));
    QVERIFY(TryConnect(details).contains(QStringLiteral("password")));

    RecordingPrompts prompts;
    Form1 form;
    FillForm(form, details);
    form.PushButton5_Click();
    QCOMPARE(prompts.calls().size(), 1);
    QVERIFY2(prompts.calls().first().text.contains(QStringLiteral("The password contains \"};\"")),
             qPrintable(prompts.calls().first().text));
    form.PushButton3_Click();
    QCOMPARE(prompts.calls().size(), 2);
    QCOMPARE(prompts.calls().last().text, prompts.calls().first().text);
    QVERIFY(!listener.waitForNewConnection(300));
}

QTEST_MAIN(TestFreeTds)
#include "tst_freetds.moc"
