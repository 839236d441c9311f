/*
 * Plays a SQL Server for the connection tests on a loopback TCP port chosen at start, and, if
 * given an instance name, answers SQL Browser requests on UDP 1434. A background thread accepts
 * one connection at a time, reads the client's pre-login, answers with a fixed pre-login that
 * offers m_offer as its encryption byte, then reads a LOGIN7 either in clear or after a GnuTLS
 * server handshake. During that handshake, TLS records travel inside pre-login packets. Whatever
 * each connection showed is appended as a Seen under m_mutex, and instancesAsked() and seen()
 * return copies to the test thread. The constructor returns only once the port is known, and the
 * destructor stops and joins the thread.
 */
#include "tdstlslistener.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <gnutls/gnutls.h>

#include <functional>

// Each socket wait, packet read and handshake read is bounded by this many milliseconds.
constexpr int kWaitMs = 5000;

// Builds the 8-byte TDS header: type, status 0x01, big-endian total length including the header,
// then packet id 1. For example, a 20-byte body gives length 28, stored as 0x00 0x1C.
static QByteArray Packet(char type, const QByteArray& body)
{
    QByteArray packet = QByteArray::fromHex("0001000000000100");
    packet[0] = type;
    packet[2] = char((8 + body.size()) >> 8);
    packet[3] = char((8 + body.size()) & 0xff);
    return packet + body;
}

// Whole TDS packets from a byte source; the source is the socket, or TLS once it is up.
class PacketStream {
public:
    using Source = std::function<QByteArray(const QDeadlineTimer&)>;
    explicit PacketStream(Source source) : m_source(std::move(source)) {}

    // Type and body of the next packet, or type -1.
    std::pair<int, QByteArray> next()
    {
        // One deadline covers the whole packet, however many reads it takes.
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            if (m_buffer.size() >= 8) {
                const int length = (quint8(m_buffer.at(2)) << 8) | quint8(m_buffer.at(3));
                // Bytes beyond the first complete packet stay buffered for the next call. A header
                // claiming fewer than 8 bytes never completes, so the call ends with type -1.
                if (length >= 8 && m_buffer.size() >= length) {
                    const int type = quint8(m_buffer.at(0));
                    const QByteArray body = m_buffer.mid(8, length - 8);
                    m_buffer.remove(0, length);
                    return {type, body};
                }
            }
            const QByteArray more = m_source(deadline);
            // An empty read means a timeout or a closed source; the partial bytes stay in the
            // buffer.
            if (more.isEmpty())
                break;
            m_buffer += more;
        }
        return {-1, {}};
    }

private:
    Source m_source;
    QByteArray m_buffer;
};

namespace {

QByteArray ReadSome(QTcpSocket& socket, const QDeadlineTimer& deadline)
{
    // Waits only when nothing is buffered. The remaining time is clamped to at least 1 ms so an
    // expired deadline never passes waitForReadyRead a negative value, which means no timeout.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        return {};
    return socket.readAll();
}

int EncryptionOption(const QByteArray& body)
{
    // Walks the pre-login option table of 5-byte entries (token, 2-byte big-endian offset, 2-byte
    // length) up to the 0xFF terminator. It returns the first data byte of token 0x01, or -1 if
    // that token is absent or its offset lies outside the body.
    for (qsizetype i = 0; i + 4 < body.size() && quint8(body.at(i)) != 0xff; i += 5) {
        const int offset = (quint8(body.at(i + 1)) << 8) | quint8(body.at(i + 2));
        if (quint8(body.at(i)) == 0x01 && offset < body.size())
            return quint8(body.at(offset));
    }
    return -1;
}

// During the handshake TLS records travel inside pre-login packets; afterwards as they are.
struct Transport {
    QTcpSocket* socket;
    PacketStream* packets;
    bool framed = true;
    QByteArray outgoing;
    QByteArray incoming;

    void flush()
    {
        if (outgoing.isEmpty())
            return;
        socket->write(framed ? Packet(0x12, outgoing) : outgoing);
        socket->flush();
        socket->waitForBytesWritten(kWaitMs);
        outgoing.clear();
    }
};

// While framed, output is only collected, so a whole handshake flight goes out as one pre-login
// packet when Pull or flush sends it. Once unframed, each record is written at once.
ssize_t Push(gnutls_transport_ptr_t pointer, const void* data, size_t size)
{
    auto* transport = static_cast<Transport*>(pointer);
    transport->outgoing.append(static_cast<const char*>(data), qsizetype(size));
    if (!transport->framed)
        transport->flush();
    return ssize_t(size);
}

// Pending output is sent before reading because the client answers only after receiving our
// flight. Unread bytes stay in incoming for the next call, and a return of 0 tells GnuTLS the
// stream has ended.
ssize_t Pull(gnutls_transport_ptr_t pointer, void* data, size_t size)
{
    auto* transport = static_cast<Transport*>(pointer);
    transport->flush();
    if (transport->incoming.isEmpty()) {
        if (transport->framed)
            transport->incoming = transport->packets->next().second;
        else
            transport->incoming = ReadSome(*transport->socket, QDeadlineTimer(kWaitMs));
    }
    if (transport->incoming.isEmpty())
        return 0;
    const qsizetype count = qMin(transport->incoming.size(), qsizetype(size));
    memcpy(data, transport->incoming.constData(), size_t(count));
    transport->incoming.remove(0, count);
    return ssize_t(count);
}

}  // namespace

TdsTlsListener::TdsTlsListener(quint8 offer, const QString& certificateFile, const QString& keyFile,
                               const QString& instance)
    : m_offer(offer)
    , m_certificate(certificateFile)
    , m_key(keyFile)
    , m_instance(instance)
{
    QSemaphore listening;
    m_thread.reset(QThread::create([this, &listening] {
        QTcpServer server;
        // Port 0 lets the system pick a free port, which is published in m_port.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QUdpSocket browser;
        // Binding 1434 can fail if another process holds it; the listener then serves TCP only.
        m_browsing = !m_instance.isEmpty() && browser.bind(QHostAddress::LocalHost, 1434);
        // m_port and m_browsing are set before the release, and the constructor's acquire waits
        // for it, so both are valid once construction returns.
        listening.release();
        while (!m_stopping) {
            if (m_browsing && browser.waitForReadyRead(0))
                answerBrowser(browser);
            // Accept waits stay short so browser requests are served between connections and
            // m_stopping is checked often.
            if (!server.waitForNewConnection(m_browsing ? 20 : 100))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            Seen seen;
            PacketStream packets([&](const QDeadlineTimer& deadline) { return ReadSome(*socket, deadline); });
            const auto [type, preLogin] = packets.next();
            if (type == 0x12) {
                seen.clientEncryption = EncryptionOption(preLogin);
                // The option table lists VERSION at offset 0x0b, length 6, and ENCRYPTION at 0x11,
                // length 1; the appended m_offer byte lands at offset 0x11.
                const QByteArray answer = QByteArray::fromHex("00000b0006" "0100110001" "ff" "0f0007d00000")
                                          + QByteArray(1, char(m_offer));
                socket->write(Packet(0x04, answer));
                socket->flush();
                // With offer 0x02 the login is expected in clear; any other offer starts TLS.
                if (m_offer == 0x02) {
                    const auto [nextType, body] = packets.next();
                    if (nextType == 0x10)
                        seen.login = body;
                } else {
                    serveTls(*socket, packets, seen);
                }
            }
            // Every accepted connection is closed and recorded, even when no pre-login arrived, so
            // the test can count attempts.
            socket->abort();
            record(seen);
        }
    }));
    m_thread->start();
    listening.acquire();
}

TdsTlsListener::~TdsTlsListener()
{
    m_stopping = true;
    m_thread->wait();
}

void TdsTlsListener::serveTls(QTcpSocket& socket, PacketStream& packets, Seen& seen)
{
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_session_t session = nullptr;
    gnutls_certificate_allocate_credentials(&credentials);
    gnutls_certificate_set_x509_key_file(credentials, QFile::encodeName(m_certificate).constData(),
                                         QFile::encodeName(m_key).constData(), GNUTLS_X509_FMT_PEM);
    gnutls_init(&session, GNUTLS_SERVER);
    // SQL Server speaks TLS 1.2 at most inside TDS 7 pre-login packets.
    gnutls_priority_set_direct(session, "NORMAL:-VERS-TLS1.3", nullptr);
    gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
    Transport transport{&socket, &packets};
    gnutls_transport_set_ptr(session, &transport);
    gnutls_transport_set_push_function(session, Push);
    gnutls_transport_set_pull_function(session, Pull);
    int result = 0;
    // Non-fatal results such as a retry request just repeat the handshake.
    do {
        result = gnutls_handshake(session);
    } while (result < 0 && !gnutls_error_is_fatal(result));
    if (result < 0) {
        seen.handshakeFailure = QString::fromUtf8(gnutls_strerror(result));
    } else {
        seen.handshakeDone = true;
        // Sends any final handshake output still held in framed mode before switching to raw
        // records.
        transport.flush();
        transport.framed = false;
        // The deadline is ignored here; gnutls_record_recv waits through Pull, which bounds each
        // socket read by kWaitMs. 16384 bytes is the largest TLS record payload.
        PacketStream secured([&](const QDeadlineTimer&) {
            char buffer[16384];
            const ssize_t got = gnutls_record_recv(session, buffer, sizeof buffer);
            return got > 0 ? QByteArray(buffer, int(got)) : QByteArray();
        });
        const auto [type, body] = secured.next();
        if (type == 0x10) {
            seen.login = body;
            seen.loginInsideTls = true;
        }
    }
    gnutls_deinit(session);
    gnutls_certificate_free_credentials(credentials);
}

// Answers CLNT_UCAST_INST requests with the listener's port.
void TdsTlsListener::answerBrowser(QUdpSocket& browser)
{
    while (browser.hasPendingDatagrams()) {
        QByteArray request(int(browser.pendingDatagramSize()), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        browser.readDatagram(request.data(), request.size(), &sender, &senderPort);
        // A request starts with 0x04, and the remaining bytes are the instance name, with a
        // trailing NUL dropped.
        if (request.isEmpty() || quint8(request.at(0)) != 0x04)
            continue;
        QByteArray asked = request.mid(1);
        if (asked.endsWith('\0'))
            asked.chop(1);
        {
            const QMutexLocker lock(&m_mutex);
            m_asked << QString::fromLatin1(asked);
        }
        const QByteArray text = "ServerName;VELQ;InstanceName;" + m_instance.toLatin1() + ";IsClustered;No;Version;"
                                "15.0.2000.5;tcp;" + QByteArray::number(m_port) + ";;";
        // The reply is 0x05 followed by the text length as two little-endian bytes.
        QByteArray answer(1, char(0x05));
        answer.append(char(text.size() & 0xff));
        answer.append(char(text.size() >> 8));
        browser.writeDatagram(answer + text, sender, senderPort);
    }
}

// Returns a copy under the mutex, since the listener thread may be appending at the same time.
QStringList TdsTlsListener::instancesAsked() const
{
    const QMutexLocker lock(&m_mutex);
    return m_asked;
}

void TdsTlsListener::record(const Seen& seen)
{
    const QMutexLocker lock(&m_mutex);
    m_seen << seen;
}

// Returns a copy taken under the mutex for the same reason.
QList<TdsTlsListener::Seen> TdsTlsListener::seen() const
{
    const QMutexLocker lock(&m_mutex);
    return m_seen;
}

