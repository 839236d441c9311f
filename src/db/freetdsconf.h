#pragma once

#include "connectionstring.h"

#include <QString>

// The program's own freetds.conf, which FreeTDS finds through FREETDSCONF: FreeTDS reads a
// server's certificate settings only from a section of such a file. It lives in a folder only
// its owner can enter and goes when the program ends. The file is replaced whole, never written
// in place, so a connection opening on another thread reads either version; a section changes
// only when the authorities file does (SSL_CERT_FILE).
class PrivateFreeTdsConf {
public:
    // Makes the folder and points FREETDSCONF at the file. Once per process, before the first
    // ODBC call and before any other thread runs: changing the environment later is unsafe.
    static void install();
    // The file, or the empty text before install().
    static QString path();
    // Adds the section, or replaces the one of that name (FreeTDS matches names without regard
    // to letter case) when its text differs; throws DbError when the file cannot be written.
    // Without install() nothing is written and the section stays unknown to FreeTDS, which then
    // refuses the connection.
    static void addSection(const QString& name, const QString& text);
};

// The certificate authorities a checked certificate must chain to: the file named by
// SSL_CERT_FILE, as OpenSSL and many tools read it, or else the system's list
// (/etc/ssl/certs/ca-certificates.crt on Debian, kept by update-ca-certificates).
QString TrustedAuthoritiesFile();

// The connection string for the details, with whatever the driver needs besides it in place
// (the freetds.conf section of a checked certificate). Throws DbError, before anything is sent,
// for details the driver would read otherwise than typed and for an authorities file that a
// freetds.conf line cannot name or that cannot be read.
QString PreparedConnectionString(const ConnectionDetails& details);
