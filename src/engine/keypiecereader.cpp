/*
 * Reads a column's rows in pieces in key order, and can read the next piece ahead on a thread with
 * its own connection. KeyPieceReader runs the first-piece statement, then a prepared next-piece
 * statement bound with the previous piece's last key, filling each piece's column store and key
 * values. PieceReadAhead takes one request at a time: start() hands its thread a last key and a
 * fresh promise, and take() waits on the future. Its connection's cancel point is handed to the
 * run's through alsoCancel().
 */
#include "keypiecereader.h"

#include "connectioncheck.h"
#include "rowreader.h"
#include "statementcancel.h"

namespace {

// Client-side cursor and the statement time-out (seconds) a run asks for. The login waits no
// longer than the connection window's.
constexpr int kClientSideCursor = 3;
constexpr int kTimeoutSeconds = 5000;

}  // namespace

std::unique_ptr<DbConnection> OpenRunConnection(const ConnectionDetails& details)
{
    auto connection = std::make_unique<DbConnection>();
    connection->setCursorLocation(kClientSideCursor);
    connection->setCommandTimeout(kTimeoutSeconds);
    connection->setConnectionTimeout(kConnectionCheckTimeoutSeconds);
    connection->open(details);
    return connection;
}

KeyPieceReader::KeyPieceReader(DbConnection& connection, KeyPieceShape shape)
    : m_connection(connection)
    , m_shape(std::move(shape))
{
}

KeyPiece KeyPieceReader::first()
{
    DbRowReader rows(m_connection, m_shape.statements.firstPiece);
    return read(rows);
}

KeyPiece KeyPieceReader::after(const QVariantList& lastKey)
{
    // The next-piece statement is prepared once and rebound for each piece.
    if (!m_next)
        m_next = std::make_unique<DbBulkStatement>(m_connection, m_shape.statements.nextPiece);
    // Parameter i takes lastKey[order[i]].
    const QList<int> order = NextPieceValues(int(lastKey.size()));
    for (int i = 0; i < order.size(); ++i)
        m_next->bind(i, lastKey.at(order[i]));
    DbRowReader rows(*m_next);
    return read(rows);
}

KeyPiece KeyPieceReader::read(DbRowReader& rows)
{
    const int keyCount = int(m_shape.timestampKeys.size());
    KeyPiece piece;
    piece.keys.setColumnCount(keyCount);
    QString text;
    while (rows.next()) {
        // Column 0 is the text, columns 1 to keyCount the keys; a row with no text column, or
        // whose value rows.text() does not give, is marked not text. textBytes counts UTF-16
        // bytes: "abc" adds 6.
        if (m_shape.textColumn && rows.text(0, text)) {
            piece.column.appendText(text);
            piece.textBytes += text.size() * 2;
        } else {
            piece.column.appendNotText();
        }
        for (int k = 1; k <= keyCount; ++k) {
            // Key k - 1 is column k. For a timestamp key read as text, index 10 is the space
            // between date and time that the T replaces below.
            QVariant value = rows.value(k);
            // "yyyy-mm-dd hh:mm:ss" is read day-first under some session languages; with a
            // "T" it is read one way only.
            if (m_shape.timestampKeys[k - 1] && value.typeId() == QMetaType::QString)
                value = value.toString().replace(10, 1, QLatin1Char('T'));
            piece.keys.append(k - 1, std::move(value));
        }
    }
    return piece;
}

PieceReadAhead::PieceReadAhead(ConnectionDetails details, KeyPieceShape shape,
                               std::shared_ptr<DbCancelPoint> runCancelPoint)
    : m_details(std::move(details))
    , m_shape(std::move(shape))
    , m_runCancelPoint(std::move(runCancelPoint))
{
}

PieceReadAhead::~PieceReadAhead()
{
    // The cancel point is taken under the mutex only while a piece is pending, and cancelled
    // outside it before the thread is woken and joined.
    std::shared_ptr<DbCancelPoint> reading;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        if (m_piece.valid())
            reading = m_readingCancelPoint.lock();
    }
    // The thread owns the connection; cancel() is safe from here while it reads.
    if (reading)
        reading->cancel();
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void PieceReadAhead::start(const QVariantList& lastKey)
{
    // While a future is pending, or once a read ahead has failed, start() does nothing.
    if (m_piece.valid() || m_unavailable)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_promise = std::promise<KeyPiece>();
        m_piece = m_promise.get_future();
        m_request = lastKey;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_wake.notify_one();
}

std::optional<KeyPiece> PieceReadAhead::take()
{
    if (!m_piece.valid())
        return std::nullopt;
    // get() waits for the thread and leaves the future invalid, so the next start() may ask again;
    // an exception other than DbError reaches the caller.
    try {
        return m_piece.get();
    } catch (const DbError&) {
        // The run reads the piece itself, and reports what goes wrong there.
        m_unavailable = true;
        return std::nullopt;
    }
}

void PieceReadAhead::work()
{
    // A connection serves the thread that opened it only.
    std::unique_ptr<DbConnection> connection;
    std::unique_ptr<KeyPieceReader> reader;
    for (;;) {
        QVariantList lastKey;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_request; });
            if (m_quit)
                break;
            lastKey = std::move(*m_request);
            m_request.reset();
        }
        try {
            if (!connection) {
                connection = OpenRunConnection(m_details);
                m_runCancelPoint->alsoCancel(connection->cancelPoint());
                const std::lock_guard lock(m_mutex);
                m_readingCancelPoint = connection->cancelPoint();
                // A destructor that ran while the connection was opening found no cancel point, so
                // the connection cancels itself here.
                if (m_quit)
                    connection->cancel();
            }
            if (!reader)
                reader = std::make_unique<KeyPieceReader>(*connection, m_shape);
            m_promise.set_value(reader->after(lastKey));
        } catch (...) {
            m_promise.set_exception(std::current_exception());
        }
    }
    // The reader goes before the connection it refers to, both on the thread that opened it.
    reader.reset();
    connection.reset();
}
