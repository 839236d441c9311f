#pragma once

#include <QString>

// How a session is encrypted. Mandatory: all of it, and only with a server whose certificate
// chains to a trusted authority and names the server as typed (unless the certificate is
// trusted as it is). Optional: the driver's own default, which with FreeTDS encrypts the login
// packet only, where the server offers encryption.
enum class Encryption { Mandatory, Optional };

// The connection details exactly as the user typed and chose them in the connection window.
struct ConnectionDetails {
    QString server;
    QString port;
    QString database;
    QString userName;
    QString password;
    bool localConnection = false;
    // The window always says; details made elsewhere connect as the program always did.
    Encryption encryption = Encryption::Optional;
    bool trustServerCertificate = false;
};

// The one ODBC connection string every database operation uses. On Windows the port travels
// as "Server=host,port"; with FreeTDS as "Server=host;Port=port" (a local connection leaves it
// out for a named instance and uses 1433 otherwise). Optional encryption adds nothing. Mandatory
// adds the driver's own keywords; with FreeTDS a checked certificate needs a freetds.conf
// section named after the server (see FreeTdsSection), which "Servername=" names instead of
// "Server=".
QString BuildConnectionString(const ConnectionDetails& details);

// Whether the string names a freetds.conf section: FreeTDS reads its certificate settings
// only from there.
bool NeedsFreeTdsSection(const ConnectionDetails& details);

// The freetds.conf section that BuildConnectionString names for details that need one: the
// server's host and instance, encryption required, the certificate checked against the
// authorities in `trustedAuthoritiesFile` and against the host as typed.
QString FreeTdsSection(const ConnectionDetails& details, const QString& trustedAuthoritiesFile);

// Why the details cannot be put into a string that the driver reads as typed (a braced value
// holding "};" on FreeTDS, or a server name that a freetds.conf section cannot carry), or the
// empty text. Such details are never sent.
QString UnsendableDetail(const ConnectionDetails& details);

// A value as it goes into the string: verbatim, unless it holds ";" or starts with "{",
// where it is braced (with "}" doubled on Windows) so the driver reads exactly what was typed.
QString ConnectionStringValue(const QString& value);
