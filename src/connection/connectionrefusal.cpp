/*
 * Turns a failed connection test into the message the user sees. When encryption is mandatory, the
 * driver's text is checked for the Windows drivers' phrases about an untrusted certificate or a
 * server without encryption. FreeTDS reports only that the connection failed, so for that text a
 * TLS probe of the server decides the cause. Any other case keeps the plain message, with the
 * driver's text as its detail. ProbeServerTls finds the host and port to probe, asking SQL
 * Server's browser service for a local named instance's port.
 */
#include "connectionrefusal.h"

#include "freetdsconf.h"

#include <QHostInfo>
#include <QStringList>
#include <QUdpSocket>

namespace {

using namespace std::chrono_literals;

const QString kPlain = QStringLiteral("Could not connect. Please check with your administrator.");
const QString kUntrusted = QStringLiteral("Could not connect. The server's certificate is not trusted.");
const QString kNoEncryption = QStringLiteral("Could not connect. The server offers no encryption.");

// Shown only under the untrusted-certificate message.
const QString kTrustHint =
    QStringLiteral("The connection is encrypted only with a server whose certificate was issued by an authority "
                   "this computer trusts and names the server as typed. If you know this server, tick \"Trust "
                   "server certificate\" to connect to it all the same: the connection stays encrypted, but the "
                   "certificate is not checked.");
const QString kOptionalHint =
    QStringLiteral("Choose \"Optional\" under \"Encrypt connection\" to connect to this server without encryption.");

// What the Windows drivers say (the SQL Server driver, and ODBC Driver 17 and 18 in their own words).
const QStringList kUntrustedWords = {
    QStringLiteral("certificate chain was issued by an authority that is not trusted"),
    QStringLiteral("target principal name is incorrect"),
    QStringLiteral("certificate verify failed"),
    QStringLiteral("SSL Security error"),
};
const QStringList kNoEncryptionWords = {
    QStringLiteral("does not support encryption"),
    QStringLiteral("Encryption not supported"),
};

// FreeTDS's words (error 20002) for a connection that was made and then failed before the
// login was answered: a refused certificate, a server without encryption, a dropped line.
const QString kFreeTdsConnectionFailed = QStringLiteral("Adaptive Server connection failed");
// A server's own answer to the login: the server was reached through whatever encryption applies.
const QString kServerAnswered = QStringLiteral("Login failed");

// Case-insensitive substring test against each phrase; an empty list gives false.
bool Says(const QString& text, const QStringList& words)
{
    for (const QString& word : words) {
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Builds a refusal for one of the two named causes. Any cause other than CertificateNotTrusted
// gets the no-encryption message.
ConnectionRefusal Refusal(ConnectionRefusal::Cause cause, const QString& hint, const QString& words,
                          const QString& driverText)
{
    ConnectionRefusal refusal;
    refusal.cause = cause;
    refusal.text = cause == ConnectionRefusal::Cause::CertificateNotTrusted ? kUntrusted : kNoEncryption;
    QStringList parts{hint};
    if (!words.trimmed().isEmpty())
        parts << words.trimmed();
    parts << driverText;
    // The detail is the hint, then the probe's words when they are not blank, then the driver's
    // text, separated by blank lines.
    refusal.detail = parts.join(QStringLiteral("\n\n"));
    return refusal;
}

// The TCP port that SQL Server's browser service (UDP 1434) names for an instance, as FreeTDS
// asks it; 0 when it does not answer in time.
quint16 InstancePort(const QString& host, const QString& instance, std::chrono::milliseconds timeout)
{
    const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
    if (addresses.isEmpty())
        return 0;
    QUdpSocket browser;
    // CLNT_UCAST_INST and the instance's name, ended by a NUL.
    const QByteArray request = QByteArray(1, '\x04') + instance.toLocal8Bit() + QByteArray(1, '\0');
    // Only the first resolved address is asked.
    if (browser.writeDatagram(request, addresses.first(), 1434) != request.size())
        return 0;
    if (!browser.waitForReadyRead(int(timeout.count())))
        return 0;
    QByteArray answer(int(browser.pendingDatagramSize()), Qt::Uninitialized);
    browser.readDatagram(answer.data(), answer.size());
    // SVR_RESP, two bytes of length, then "ServerName;...;InstanceName;...;tcp;PORT;;".
    const QStringList fields = QString::fromLocal8Bit(answer.mid(3)).split(QLatin1Char(';'));
    // Fields come in name and value pairs, so only even positions are tested for the name. In
    // "ServerName;H;InstanceName;I;tcp;1435;;" the name "tcp" sits at field 4, and 1435 is
    // returned.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields.at(i).compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
            return fields.at(i + 1).toUShort();
    }
    return 0;
}

}  // namespace

TlsProbe ProbeServerTls(const ConnectionDetails& details)
{
    const qsizetype backslash = details.server.indexOf(QLatin1Char('\\'));
    // The host is the text before any backslash, and the instance name is the text after it.
    const QString host = backslash < 0 ? details.server : details.server.left(backslash);
    QString port = details.port;
    if (details.localConnection) {
        // A local connection ignores the typed port: the default 1433 without an instance,
        // otherwise the port the browser service gives, or 0 when it gives none.
        port = backslash < 0 ? QStringLiteral("1433")
                             : QString::number(InstancePort(host, details.server.mid(backslash + 1), 2s));
    }
    bool numeric = false;
    const quint16 number = port.toUShort(&numeric);
    // With no host or no usable port there is nothing to probe, and an empty result is returned.
    if (host.isEmpty() || !numeric || number == 0)
        return {};
    // The certificate is to be checked only when the user has not ticked trust.
    return TlsProbe::run(host, number, TrustedAuthoritiesFile(), !details.trustServerCertificate, 5s);
}

ConnectionRefusal ExplainRefusal(const ConnectionDetails& details, const QString& driverText,
                                 const ServerTlsProbe& probe)
{
    ConnectionRefusal plain;
    plain.text = kPlain;
    plain.detail = driverText;
    // Without mandatory encryption, neither cause applies.
    if (details.encryption != Encryption::Mandatory)
        return plain;
    // Tested before the certificate phrases, so a server that offers no encryption is named as
    // such even if the text also mentions a certificate.
    if (Says(driverText, kNoEncryptionWords))
        return Refusal(ConnectionRefusal::Cause::NoEncryption, kOptionalHint, {}, driverText);
    // With trust ticked the certificate is not checked, so certificate phrases fall through to the
    // FreeTDS check instead.
    if (!details.trustServerCertificate && Says(driverText, kUntrustedWords))
        return Refusal(ConnectionRefusal::Cause::CertificateNotTrusted, kTrustHint, {}, driverText);
    // The probe is asked only for FreeTDS's failure after connecting, and not when the server
    // answered the login, because then encryption did work. For example, "Adaptive Server
    // connection failed" without "Login failed" leads to the probe. Both of these tests are
    // case-sensitive.
    if (!driverText.contains(kFreeTdsConnectionFailed) || driverText.contains(kServerAnswered) || !probe)
        return plain;
    const TlsProbe found = probe(details);
    switch (found.finding) {
    case TlsProbe::Finding::NoEncryption:
        return Refusal(ConnectionRefusal::Cause::NoEncryption, kOptionalHint, {}, driverText);
    case TlsProbe::Finding::Untrusted:
        // Only this cause carries the probe's own words into the detail.
        return Refusal(ConnectionRefusal::Cause::CertificateNotTrusted, kTrustHint, found.words, driverText);
    default:
        return plain;
    }
}
