#pragma once

#include "bulkstatement.h"
#include "columnstore.h"
#include "connectionstring.h"
#include "database.h"
#include "keystore.h"
#include "piecestatement.h"

#include <QVariant>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class DbRowReader;

// One piece of a table with a key: the field's texts and the key values of its rows, in the
// key's order.
struct KeyPiece {
    ColumnStore column;
    KeyStore keys;
    qint64 textBytes = 0;  // the texts' size in bytes of UTF-16
};

// How the pieces of a table with a key are read: the statements, whether the field is text at
// all, and which key columns are datetimes that travel as text.
struct KeyPieceShape {
    PieceStatements statements;
    bool textColumn = true;
    QList<bool> timestampKeys;
};

// Reads the pieces of a table with a key, in the key's order, on one connection: the first
// piece, or the piece after a given key. Used on one thread at a time.
class KeyPieceReader {
public:
    KeyPieceReader(DbConnection& connection, KeyPieceShape shape);

    KeyPiece first();
    KeyPiece after(const QVariantList& lastKey);

private:
    KeyPiece read(DbRowReader& rows);

    DbConnection& m_connection;
    KeyPieceShape m_shape;
    std::unique_ptr<DbBulkStatement> m_next;  // prepared at the second piece
};

// Reads the next piece on a connection and a thread of its own while the run sends the batch of
// the piece before, so that the server's read and the run's sending overlap. The thread opens
// the connection with the first read and closes it when this ends. Where it cannot be opened or
// its read fails (a server that allows one session per login, say), take() says so and the run
// reads that piece and the rest itself. Cancelling the run's connection cancels this one's read
// too.
class PieceReadAhead {
public:
    PieceReadAhead(ConnectionDetails details, KeyPieceShape shape, std::shared_ptr<DbCancelPoint> runCancelPoint);
    // Cancels a read in flight and waits for the thread to end.
    ~PieceReadAhead();
    PieceReadAhead(const PieceReadAhead&) = delete;
    PieceReadAhead& operator=(const PieceReadAhead&) = delete;

    // Starts reading the piece after `lastKey`; at most one read is in flight.
    void start(const QVariantList& lastKey);
    // The piece started last; nothing when none was started, or the read failed.
    std::optional<KeyPiece> take();

private:
    void work();

    ConnectionDetails m_details;
    KeyPieceShape m_shape;
    std::shared_ptr<DbCancelPoint> m_runCancelPoint;
    bool m_unavailable = false;
    std::future<KeyPiece> m_piece;  // the read in flight, until taken
    std::thread m_thread;

    std::mutex m_mutex;  // guards what follows, between the two threads
    std::condition_variable m_wake;
    std::optional<QVariantList> m_request;  // the key after which the thread reads next
    std::promise<KeyPiece> m_promise;
    bool m_quit = false;
    std::weak_ptr<DbCancelPoint> m_readingCancelPoint;
};

// The connection a run works on, opened with the run's settings.
std::unique_ptr<DbConnection> OpenRunConnection(const ConnectionDetails& details);
