#pragma once

#include "connectionstring.h"

// Login time-out of the silent check and the connection test, so an unanswering server
// never freezes the window for ever.
inline constexpr int kConnectionCheckTimeoutSeconds = 15;

// Opens and drops a connection with the given details; true when it opened. A data-access
// layer that cannot be created at all is passed to the caller as a failure.
bool CanConnect(const ConnectionDetails& details);

// Opens and drops a connection; the driver's description of a failure, or the empty text.
QString TryConnect(const ConnectionDetails& details);

// Must run before the first ODBC call of the process and before any other thread starts: FreeTDS
// is told to speak protocol 7.4 unless the user chose a version, so a failed login never falls
// back to an old protocol that sends the password in clear text and ignores the login time-out,
// and is pointed at the program's own freetds.conf for checked certificates.
void PrepareOdbcEnvironment();
