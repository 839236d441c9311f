#pragma once

#include "connectionstring.h"
#include "tlsprobe.h"

#include <QString>

#include <functional>

// What the connection test tells the user when a connection fails: the message, and for
// "Show Details..." what to do about it and the driver's own words. A server refused for its
// certificate or for offering no encryption is named as such; every other failure keeps the
// plain message.
struct ConnectionRefusal {
    enum class Cause { Other, CertificateNotTrusted, NoEncryption };
    Cause cause = Cause::Other;
    QString text;
    QString detail;
};

// Asks the server what it does with encryption (TlsProbe::run); tests put a recording one in.
using ServerTlsProbe = std::function<TlsProbe(const ConnectionDetails& details)>;

// The real probe: the host and port of the details (a local named instance's port from the
// server's browser service, as the driver finds it), the authorities file the driver uses, a
// few seconds at most.
TlsProbe ProbeServerTls(const ConnectionDetails& details);

// Words the failure of a connection with `details` that the driver described as `driverText`.
// The Windows drivers name an untrusted certificate and a server without encryption; FreeTDS
// says only that the connection failed after it was made, and then the probe asks the server.
ConnectionRefusal ExplainRefusal(const ConnectionDetails& details, const QString& driverText,
                                 const ServerTlsProbe& probe = ProbeServerTls);
