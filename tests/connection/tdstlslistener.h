#pragma once

#include "loginrecord.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class PacketStream;
class QTcpSocket;
class QUdpSocket;
class QThread;

// Plays a TDS 7 server on a loopback port, on a thread of its own, for as many connections as
// come: it reads the pre-login and notes the encryption the client asks for, answers with the
// encryption it is told to offer, does the TLS handshake inside pre-login packets as SQL Server
// does (TLS 1.2 at most, with the certificate it is given), and then reads the LOGIN7 record,
// in clear or inside TLS. It never answers a login, so every connection fails after that.
class TdsTlsListener {
public:
    // What one connection put on the wire.
    struct Seen {
        int clientEncryption = -1;  // the pre-login's ENCRYPTION option; -1 when none came
        bool handshakeDone = false;
        QString handshakeFailure;   // the TLS library's words when the client broke it off
        QByteArray login;           // the LOGIN7 record's body; empty when none came
        bool loginInsideTls = false;
    };

    // `offer`: the ENCRYPTION byte of the answer (0x01 ENCRYPT_ON, 0x02 ENCRYPT_NOT_SUP, ...).
    // With `instance`, it also plays the browser service on UDP 1434 of 127.0.0.1 and names its
    // port for that instance.
    TdsTlsListener(quint8 offer, const QString& certificateFile, const QString& keyFile,
                   const QString& instance = QString());
    ~TdsTlsListener();

    quint16 port() const { return m_port; }
    // False when UDP 1434 was taken (a browser service or another test runs here).
    bool browsing() const { return m_browsing; }
    // The instance names the browser service was asked for.
    QStringList instancesAsked() const;
    // The connections so far, in the order they came.
    QList<Seen> seen() const;

private:
    void serveTls(QTcpSocket& socket, PacketStream& packets, Seen& seen);
    void answerBrowser(QUdpSocket& browser);
    void record(const Seen& seen);

    quint8 m_offer;
    QString m_certificate;
    QString m_key;
    quint16 m_port = 0;
    QString m_instance;
    bool m_browsing = false;
    QStringList m_asked;
    std::atomic<bool> m_stopping{false};
    mutable QMutex m_mutex;
    QList<Seen> m_seen;
    std::unique_ptr<QThread> m_thread;
};

