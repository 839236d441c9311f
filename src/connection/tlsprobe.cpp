/*
 * Probes a TDS server's encryption. run() connects, sends a pre-login that requires encryption,
 * then reads the ENCRYPTION option from the reply. Unless the server offers none, it runs a GnuTLS
 * client handshake whose records Push and Pull wrap into pre-login packets. PacketReader frames
 * every read against one deadline taken from the timeout. Without GnuTLS, run() returns Unreached
 * and sends nothing.
 */
#include "tlsprobe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>

#ifdef VELQUOR_HAVE_GNUTLS
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#endif

namespace {

constexpr char kPreLogin = 0x12;
constexpr char kEndOfMessage = 0x01;
constexpr quint8 kEncryptionOption = 0x01;
constexpr quint8 kEncryptNotSupported = 0x02;

QByteArray Packet(char type, const QByteArray& body)
{
    // The header is type, status, a big-endian total length in bytes 2 and 3, and the packet
    // number; the other bytes stay zero. A 30-byte body gives a length of 38, written as 0x00
    // 0x26.
    QByteArray packet(8, '\0');
    packet[0] = type;
    packet[1] = kEndOfMessage;
    const int length = 8 + int(body.size());
    packet[2] = char(length >> 8);
    packet[3] = char(length & 0xff);
    packet[6] = 1;  // packet number
    return packet + body;
}

// VERSION and ENCRYPTION (ENCRYPT_ON, as FreeTDS asks when encryption is required).
QByteArray PreLoginRequiringEncryption()
{
    return Packet(kPreLogin, QByteArray::fromHex("00000b0006" "0100110001" "ff" "0f0000000000" "01"));
}

// Reads whole TDS packets from the server and hands out their bodies.
class PacketReader {
public:
    // Holds a copy of one deadline, so every read made through this reader counts against the same
    // end time.
    PacketReader(QTcpSocket& socket, const QDeadlineTimer& deadline) : m_socket(socket), m_deadline(deadline) {}

    // The next packet's body, or an empty array when none came whole in time.
    QByteArray nextBody()
    {
        const QByteArray header = readExactly(8);
        if (header.size() < 8)
            return {};
        const int length = (quint8(header.at(2)) << 8) | quint8(header.at(3));
        // A length no larger than the header counts the same as a timeout.
        if (length <= 8)
            return {};
        return readExactly(length - 8);
    }

private:
    QByteArray readExactly(qsizetype count)
    {
        QByteArray data;
        while (data.size() < count) {
            if (m_socket.bytesAvailable() == 0) {
                const qint64 left = m_deadline.remainingTime();
                // On timeout this returns the partial bytes read so far, and callers treat a short
                // result as nothing.
                if (left == 0 || !m_socket.waitForReadyRead(int(left)))
                    return data;
            }
            // Reading only the missing count leaves the next packet's bytes in the socket.
            data += m_socket.read(count - data.size());
        }
        return data;
    }

    QTcpSocket& m_socket;
    QDeadlineTimer m_deadline;
};

// The server's ENCRYPTION option; ENCRYPT_NOT_SUP when it leaves the option out, as FreeTDS reads it.
int EncryptionAnswer(const QByteArray& body)
{
    int answer = kEncryptNotSupported;
    // Each entry is a token, a big-endian offset and a big-endian length, 5 bytes in all, and 0xff
    // ends the list. For example, token 0x01 with offset 0x0020 and length 1 makes the answer the
    // byte at 32.
    for (qsizetype i = 0; i < body.size() && quint8(body.at(i)) != 0xff; i += 5) {
        if (i + 4 >= body.size())
            return -1;
        const int offset = (quint8(body.at(i + 1)) << 8) | quint8(body.at(i + 2));
        const int length = (quint8(body.at(i + 3)) << 8) | quint8(body.at(i + 4));
        // Option data running past the body marks the reply as malformed, and run() then reports
        // Unreached.
        if (offset + length > body.size())
            return -1;
        if (quint8(body.at(i)) == kEncryptionOption && length >= 1)
            answer = quint8(body.at(offset));
    }
    return answer;
}

#ifdef VELQUOR_HAVE_GNUTLS

// The handshake's records travel inside pre-login packets: what the library writes is gathered
// and sent as one packet when it next wants to read, as FreeTDS does.
struct Transport {
    QTcpSocket* socket;
    PacketReader* reader;
    // Records the library has written that are not yet sent.
    QByteArray outgoing;
    // What is left of a packet body that is longer than the library's last read asked for.
    QByteArray incoming;
};

ssize_t Push(gnutls_transport_ptr_t pointer, const void* data, size_t size)
{
    auto* transport = static_cast<Transport*>(pointer);
    transport->outgoing.append(static_cast<const char*>(data), qsizetype(size));
    // Claims every byte as written, though nothing reaches the socket until the next Pull.
    return ssize_t(size);
}

ssize_t Pull(gnutls_transport_ptr_t pointer, void* data, size_t size)
{
    auto* transport = static_cast<Transport*>(pointer);
    if (!transport->outgoing.isEmpty()) {
        // Queued records must go out before waiting, or the client and the server would each wait
        // for the other.
        transport->socket->write(Packet(kPreLogin, transport->outgoing));
        transport->socket->flush();
        transport->outgoing.clear();
    }
    if (transport->incoming.isEmpty())
        transport->incoming = transport->reader->nextBody();
    if (transport->incoming.isEmpty())
        return 0;  // the server closed or went quiet: the handshake ends there
    // Copies at most `size` bytes; the rest stays in `incoming` for the next pull.
    const qsizetype count = qMin(transport->incoming.size(), qsizetype(size));
    memcpy(data, transport->incoming.constData(), size_t(count));
    transport->incoming.remove(0, count);
    return ssize_t(count);
}

TlsProbe Handshake(QTcpSocket& socket, PacketReader& reader, const QString& host, const QString& authorities,
                   bool checkCertificate)
{
    TlsProbe probe;
    // Each later step runs only while `result` is not negative, so the first failing code reaches
    // the end unchanged.
    probe.finding = TlsProbe::Finding::Failed;
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_session_t session = nullptr;
    const QByteArray hostName = host.toUtf8();
    Transport transport{&socket, &reader, {}, {}};
    int result = gnutls_certificate_allocate_credentials(&credentials);
    if (result >= 0 && checkCertificate) {
        result = gnutls_certificate_set_x509_trust_file(credentials, QFile::encodeName(authorities).constData(),
                                                        GNUTLS_X509_FMT_PEM);
        // The call returns how many certificates it loaded; a file with none becomes an error
        // rather than an empty trust list.
        if (result == 0)
            result = GNUTLS_E_NO_CERTIFICATE_FOUND;
    }
    if (result >= 0)
        result = gnutls_init(&session, GNUTLS_CLIENT);
    if (result >= 0) {
        // FreeTDS's own choice of protocol versions.
        result = gnutls_priority_set_direct(session, "NORMAL:%COMPAT:-VERS-SSL3.0:-VERS-TLS1.0", nullptr);
    }
    if (result >= 0)
        result = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
    if (result >= 0) {
        // Without this, any certificate is accepted and only whether the handshake completes is
        // judged.
        if (checkCertificate)
            gnutls_session_set_verify_cert(session, hostName.constData(), 0);
        gnutls_transport_set_ptr(session, &transport);
        gnutls_transport_set_push_function(session, Push);
        gnutls_transport_set_pull_function(session, Pull);
        do {
            // Non-fatal codes are retried; a fatal one ends the loop.
            result = gnutls_handshake(session);
        } while (result < 0 && !gnutls_error_is_fatal(result));
    }
    if (result >= 0) {
        probe.finding = TlsProbe::Finding::Trusted;
    } else if (result == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
        // Only a verification error gets the library's printed status as `words`; any other
        // failure gets its plain error text.
        probe.finding = TlsProbe::Finding::Untrusted;
        gnutls_datum_t text{};
        const unsigned status = gnutls_session_get_verify_cert_status(session);
        if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) >= 0) {
            probe.words = QString::fromUtf8(reinterpret_cast<const char*>(text.data), int(text.size));
            gnutls_free(text.data);
        }
    } else {
        probe.words = QString::fromUtf8(gnutls_strerror(result));
    }
    // Either step may have stopped before this was allocated.
    if (session)
        gnutls_deinit(session);
    if (credentials)
        gnutls_certificate_free_credentials(credentials);
    return probe;
}

#endif

}  // namespace

TlsProbe TlsProbe::run(const QString& host, quint16 port, const QString& trustedAuthoritiesFile,
                       bool checkCertificate, std::chrono::milliseconds timeout)
{
    TlsProbe probe;
#ifdef VELQUOR_HAVE_GNUTLS
    const QDeadlineTimer deadline(timeout);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    // Waits for what is left of the timeout, at least 1 ms.
    if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
        return probe;
    socket.write(PreLoginRequiringEncryption());
    socket.flush();
    PacketReader reader(socket, deadline);
    const QByteArray answerBody = reader.nextBody();
    // An empty or malformed reply leaves the finding Unreached.
    const int answer = answerBody.isEmpty() ? -1 : EncryptionAnswer(answerBody);
    if (answer < 0)
        return probe;
    // Any other answer leads on to the handshake.
    if (answer == kEncryptNotSupported) {
        probe.finding = Finding::NoEncryption;
        return probe;
    }
    probe = Handshake(socket, reader, host, trustedAuthoritiesFile, checkCertificate);
    // Closes without an orderly shutdown, so nothing is sent beyond the pre-login and the
    // handshake.
    socket.abort();
#else
    Q_UNUSED(host);
    Q_UNUSED(port);
    Q_UNUSED(trustedAuthoritiesFile);
    Q_UNUSED(checkCertificate);
    Q_UNUSED(timeout);
#endif
    return probe;
}
