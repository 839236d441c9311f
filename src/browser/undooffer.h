#pragma once

#include "connectionstring.h"
#include "tablename.h"

#include <QString>

// What "Undo Last Change" can do for the last change run: nothing, put back the rows it changed
// in its table and field of its database, or nothing because that table has no key; and whether
// "Save Change Log..." has the run's change log to write.
struct UndoOffer {
    enum class Kind { Nothing, Ready, Keyless };

    Kind kind = Kind::Nothing;
    bool hasLog = false;
    ConnectionDetails details;
    TableName table;
    QString field;

    // Whether the connection details name the same database as the run's (user and password
    // aside: another login to it sees the same rows).
    bool sameDatabase(const ConnectionDetails& other) const
    {
        return other.server == details.server && other.port == details.port && other.database == details.database
               && other.localConnection == details.localConnection;
    }
};
