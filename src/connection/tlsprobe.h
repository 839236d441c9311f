#pragma once

#include <QString>

#include <chrono>

// What a server does with encryption when asked the way the driver asks it, found without
// logging in: a pre-login that requires encryption, then the TLS handshake (carried in pre-login
// packets, as TDS 7 does) checked against the same authorities and host name as the driver's.
// FreeTDS reports an untrusted certificate and a server without encryption in the same words as
// any dropped connection; this tells them apart. Nothing but the pre-login and the handshake
// is sent.
struct TlsProbe {
    enum class Finding {
        Unreached,     // no answer to the pre-login, or no probe on this platform
        NoEncryption,  // the server offers none (ENCRYPT_NOT_SUP)
        Trusted,       // the handshake finished, its certificate accepted
        Untrusted,     // the certificate does not chain to a trusted authority or does not name the host
        Failed,        // the handshake failed otherwise
    };
    Finding finding = Finding::Unreached;
    QString words;  // the TLS library's account, for the details of a refusal

    // `checkCertificate` false: only whether the handshake can be had at all.
    static TlsProbe run(const QString& host, quint16 port, const QString& trustedAuthoritiesFile,
                        bool checkCertificate, std::chrono::milliseconds timeout);
};
