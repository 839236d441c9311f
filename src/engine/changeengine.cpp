#include "changeengine.h"

#include "changeengineparts.h"
#include "rowreader.h"
#include "statementcancel.h"
#include "undorecord.h"

#include <QScopeGuard>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <future>

using namespace changeengine;

namespace {

// A table with a key is done in about this many batches, of at least kBatchRows rows and at most
// a piece each, so that a small table is not sent in one.
constexpr qsizetype kRunBatches = 8;
// Fewer rows than this are computed on the run's own thread alone.
constexpr qsizetype kRowsWorthASecondThread = 8192;

// sql_variant orders values of different types by type family first: a key of that type cannot
// be paged through by comparing it with a value read back as text.
constexpr short kSqlVariant = -150;
// MIN and MAX do not take bit.
constexpr short kSqlBit = -7;

}  // namespace

// Counts the refusals on their way to the run's observer, wherever in the engine they arise.
class ChangeEngine::CountingObserver : public ChangeObserver {
public:
    CountingObserver(ChangeObserver& observer, ChangeCounts& counts) : m_observer(observer), m_counts(counts) {}

    bool rowStarting(qsizetype index, qsizetype count) override { return m_observer.rowStarting(index, count); }
    void rowFailed(qsizetype index, const QString& description) override
    {
        ++m_counts.refused;
        m_observer.rowFailed(index, description);
    }
    bool stopRequested() override { return m_observer.stopRequested(); }
    void rowsSent(qsizetype through, qsizetype count) override { m_observer.rowsSent(through, count); }
    void batchCommitted() override { m_observer.batchCommitted(); }

private:
    ChangeObserver& m_observer;
    ChangeCounts& m_counts;
};

ChangeEngine::ChangeEngine(ConnectionDetails details, ChangeTarget target)
    : m_details(std::move(details))
    , m_target(std::move(target))
    , m_rule(m_target.rule())
    , m_journalFolder(ChangeJournalFolder())
{
}

ChangeEngine::~ChangeEngine()
{
    m_readAhead.reset();
    m_pieceReader.reset();
    m_valueChunk.reset();
    m_insertChunk.reset();
    m_insertJson.reset();
    m_clearBatch.reset();
    m_updateBatch.reset();
    m_keyedRow.reset();
    m_connection.reset();
    m_valueFile.reset();  // once no connection has it attached
}

void ChangeEngine::open()
{
    m_connection = OpenRunConnection(m_details);
    m_dialect = m_connection->dialect();
    // The embedded engine's temporary tables (a batch's rows: about 14 MB for a piece of
    // 100,000) are kept in memory up to this much instead of going through a file of their own.
    // It holds for this connection alone; the database is not touched. Its sorts (the grouping
    // of a table's distinct texts) may take up to two helper threads.
    if (m_dialect == SqlDialect::Sqlite) {
        m_connection->execute(QStringLiteral("PRAGMA temp.cache_size = -32768"));
        m_connection->execute(QStringLiteral("PRAGMA threads = 2"));
    }
}

void ChangeEngine::readColumn()
{
    if (!m_connection)
        throw DbError(QStringLiteral("The connection is not open."));
    const TimedScope timed(m_timings.read);
    try {
        m_keyColumns = m_connection->rowKey(m_target.table);
    } catch (const DbError&) {
        m_keyColumns.clear();  // no catalogue answer: find rows by their values instead
    }
    m_timestampKeys.clear();
    m_codePageKeys.clear();
    {
        DbRowReader columns(*m_connection,
                            PieceTableStatements(m_dialect, m_target.table, m_target.field, m_keyColumns, {}, 1).columns);
        // Only text has a letter case: a value of another type is never rewritten through a text form.
        m_textColumn = columns.isTextColumn(0);
        m_storage.codePage = m_dialect == SqlDialect::SqlServer && columns.isCodePageTextColumn(0);
        for (int k = 1; k <= m_keyColumns.size(); ++k) {
            if (columns.sqlType(k) == kSqlVariant) {
                m_keyColumns.clear();  // found by value instead
                break;
            }
            m_timestampKeys << (m_dialect == SqlDialect::SqlServer && columns.isTimestampColumn(k));
            m_codePageKeys << (m_dialect == SqlDialect::SqlServer && columns.isCodePageTextColumn(k));
        }
        m_firstKeyRange = m_dialect == SqlDialect::SqlServer && !m_keyColumns.isEmpty() && columns.sqlType(1) != kSqlBit;
    }
    if (m_keyColumns.isEmpty()) {
        m_timestampKeys.clear();
        m_codePageKeys.clear();
    }
    m_rowCount = qsizetype(FirstNumber(*m_connection, PieceTableStatements(m_dialect, m_target.table, m_target.field,
                                                                          m_keyColumns, {}, 1)
                                                           .count));
    m_pieces = PieceTableStatements(m_dialect, m_target.table, m_target.field, m_keyColumns, m_codePageKeys,
                                    m_keyColumns.isEmpty() ? m_pieceLimit : batchRows(m_rowCount));
    if (m_storage.codePage) {
        try {
            const DbConnection::ColumnType declared = m_connection->columnType(m_target.table, m_target.field);
            m_storage.type = declared.type;
            m_storage.collation = declared.collation;
        } catch (const DbError&) {
            m_storage.type.clear();  // varchar(max) in the database's default collation decides
            m_storage.collation.clear();
        }
    }
    m_pieceBase = 0;
    m_pieceReady = m_morePieces = false;
    m_column = ColumnStore();
    m_pieceReader = std::make_unique<KeyPieceReader>(*m_connection, pieceShape());
    if (!m_textColumn)
        return;
    // The first piece, or without a key every distinct text, is read now; a row changed after it
    // was read keeps that change.
    if (m_keyColumns.isEmpty())
        snapshotValues();
    else
        m_pieceReady = installKeyPiece(m_pieceReader->first(), true);
}

bool ChangeEngine::keysTakeJson() const
{
    if (!m_insertJson)
        return false;
    for (int k = 0; k < m_keys.columnCount(); ++k) {
        if (!m_keys.holdsOnlyNumbersAndTexts(k))
            return false;
    }
    return true;
}

std::shared_ptr<DbCancelPoint> ChangeEngine::cancelPoint() const
{
    return m_connection ? m_connection->cancelPoint() : nullptr;
}

qsizetype ChangeEngine::batchRows(qsizetype rows) const
{
    return qMin(m_pieceLimit, qMax(kBatchRows, (rows + kRunBatches - 1) / kRunBatches));
}

void ChangeEngine::openJournal()
{
    JournalHeader header;
    header.server = m_details.server;
    header.port = m_details.port;
    header.database = m_details.database;
    header.localConnection = m_details.localConnection;
    header.table = m_target.table;
    header.field = m_target.field;
    header.mode = m_target.mode;
    header.options = m_target.options;
    header.keyColumns = m_keyColumns;
    header.started = QDateTime::currentDateTimeUtc();
    m_journal = ChangeJournal::create(m_journalFolder, header);
}

bool ChangeEngine::run(ChangeObserver& runObserver)
{
    m_counts = ChangeCounts{};
    m_timings.compute = m_timings.send = m_timings.update = m_timings.log = m_timings.commit = 0;
    m_stopped = false;
    m_changedByValue = 0;
    CountingObserver observer(runObserver, m_counts);
    m_observer = &observer;
    m_sentThrough = -1;
    const auto forget = qScopeGuard([this] { m_observer = nullptr; });
    if (m_undoing && !m_undoLog)
        return true;  // a record of rows found by value: nothing to put back
    try {
        if (!m_undoing && !m_textColumn) {
            m_counts.read = m_counts.notText = m_rowCount;
            for (qsizetype row = 0; row < m_rowCount; ++row) {
                if (!observer.rowStarting(row, m_rowCount))
                    return false;
            }
            return true;
        }
        if (!m_undoing)
            openJournal();
        m_batch = BatchTableStatements(m_dialect, m_target.table, m_target.field, m_keyColumns, m_storage,
                                       m_firstKeyRange);
        m_connection->execute(m_batch.create);
        // As many temporary rows per INSERT as keep it within every engine's limit of bound values.
        m_rowsPerInsert = qBound(1, kMaxBoundValues / m_batch.columns, kMaxRowsPerInsert);
        m_insertChunk = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insert(m_rowsPerInsert));
        m_clearBatch = std::make_unique<DbBulkStatement>(*m_connection, m_batch.clear);
        m_updateBatch = std::make_unique<DbBulkStatement>(*m_connection, m_batch.update);
        chooseTransfer();
        bool finished;
        if (m_undoing)
            finished = runUndo(observer);
        else if (m_keyColumns.isEmpty())
            finished = runByValue(observer);
        else
            finished = runByKey(observer);
        // Without a key every row was changed through its value.
        if (m_journal && m_keyColumns.isEmpty())
            m_changedByValue = m_counts.changed;
        if (m_journal && m_changedByValue > 0)
            m_journal->setChangedByValue(m_changedByValue);
        return finished && !m_stopped;
    } catch (const DbCancelled&) {
        return false;  // the batch in flight was rolled back; nothing more was sent
    }
}

bool ChangeEngine::stopping(ChangeObserver& observer)
{
    if (!m_stopped && observer.stopRequested())
        m_stopped = true;
    return m_stopped;
}

bool ChangeEngine::changes(qsizetype row) const
{
    return m_column.isText(row) && m_newTexts.text(row) != m_column.text(row);
}

void ChangeEngine::countUnchanged(qsizetype row, qsizetype rows)
{
    if (!m_undoing && m_rule.leavesAlone(m_column.text(row).toString()))
        m_counts.leftAlone += rows;
    else
        m_counts.alreadyInCase += rows;
}

bool ChangeEngine::hasNullKey(qsizetype row) const
{
    for (int k = 0; k < m_keys.columnCount(); ++k) {
        if (m_keys.isNull(row, k))
            return true;
    }
    return false;
}

void ChangeEngine::clearPiece()
{
    m_column = ColumnStore();
    m_newTexts = ColumnStore();
    m_keys.setColumnCount(int(m_keyColumns.size()));
    m_valueRows.clear();
    m_logIds.clear();
#ifdef __GLIBC__
    // What the last piece freed goes back to the system: left in the allocator's per-thread
    // pools it would make a long run's memory grow with its length.
    malloc_trim(0);
#endif
}

void ChangeEngine::computeNewTexts()
{
    const TimedScope timed(m_timings.compute);
    const auto compute = [this](qsizetype begin, qsizetype end) {
        ColumnStore texts;
        for (qsizetype row = begin; row < end; ++row) {
            if (m_column.isText(row))
                texts.appendText(m_rule.apply(m_column.text(row).toString()));
            else
                texts.appendNotText();
        }
        return texts;
    };
    const qsizetype rows = m_column.size();
    if (rows < kRowsWorthASecondThread) {
        m_newTexts = compute(0, rows);
        return;
    }
    // The second half of the piece on a thread of its own: a rule reads only the text it is given.
    const qsizetype middle = rows / 2;
    std::future<ColumnStore> secondHalf = std::async(std::launch::async, compute, middle, rows);
    m_newTexts = compute(0, middle);
    m_newTexts.append(secondHalf.get());
}

KeyPieceShape ChangeEngine::pieceShape() const
{
    return {m_pieces, m_textColumn, m_timestampKeys};
}

bool ChangeEngine::nextKeyPiece()
{
    if (!m_morePieces)
        return false;
    const TimedScope timed(m_timings.read);
    std::optional<KeyPiece> piece = m_readAhead ? m_readAhead->take() : std::nullopt;
    if (!piece)
        piece = m_pieceReader->after(m_lastKey);
    return installKeyPiece(std::move(*piece), false);
}

bool ChangeEngine::installKeyPiece(KeyPiece piece, bool first)
{
    m_pieceBase = first ? 0 : m_pieceBase + m_column.size();
    clearPiece();
    m_column = std::move(piece.column);
    m_keys = std::move(piece.keys);
    m_textBytes += piece.textBytes;
    const qsizetype count = m_column.size();
    m_morePieces = count == batchRows(m_rowCount);
    if (count == 0)
        return false;
    QVariantList last;
    for (int k = 0; k < m_keys.columnCount(); ++k)
        last << m_keys.value(count - 1, k);
    // A key the server does not order as it compares would read the same rows again.
    if (!first && last == m_lastKey)
        throw DbError(QStringLiteral("The rows of the table cannot be read in the order of their key."));
    m_lastKey = last;
    return true;
}

bool ChangeEngine::runByKey(ChangeObserver& observer)
{
    // The next piece is read on a connection of its own while this one's batch is sent; a
    // stopped or failed run cancels that read and waits for it.
    m_readAhead = std::make_unique<PieceReadAhead>(m_details, pieceShape(), m_connection->cancelPoint());
    const auto endReadAhead = qScopeGuard([this] { m_readAhead.reset(); });
    for (;;) {
        if (stopping(observer))
            return false;
        if (!std::exchange(m_pieceReady, false) && !nextKeyPiece())
            break;
        if (m_morePieces)
            m_readAhead->start(m_lastKey);
        computeNewTexts();
        m_pieceTakesJson = keysTakeJson();
        Rows batch;
        for (qsizetype row = 0; row < m_column.size(); ++row) {
            const qsizetype index = m_pieceBase + row;
            // Stopped: nothing more is sent, so the rows read for this batch keep their old text.
            if (!observer.rowStarting(index, qMax(m_rowCount, index + 1)))
                return false;
            ++m_counts.read;
            if (!m_column.isText(row)) {
                ++m_counts.notText;
                continue;
            }
            if (changes(row))
                batch.push_back(row);
            else
                countUnchanged(row, 1);
        }
        applyBatch(batch, observer);
        sentThrough(m_column.size() - 1);
    }
    runNullKeyRows(observer);
    return !m_stopped;
}

void ChangeEngine::failIfConnectionLost(const DbError& error)
{
    // A cancelled statement is no refusal: the run ends as stopped.
    m_connection->cancelPoint()->throwIfCancelled();
    try {
        m_connection->execute(kProbe);
    } catch (const DbError&) {
        throw DbError(QStringLiteral("The connection to the database was lost. Rows changed before the last "
                                     "commit keep their new text; the others keep their old text.\r\n")
                      + error.description());
    }
}

void ChangeEngine::countSent(qsizetype expected, qint64 touched)
{
    if (touched < 0) {  // the driver gives no count: the statement is taken to have done its work
        m_counts.changed += expected;
        return;
    }
    m_counts.changed += qsizetype(touched);
    m_counts.changedMeanwhile += qMax<qsizetype>(0, expected - qsizetype(touched));
}

void ChangeEngine::fail(qsizetype index, const RowName& name, const QString& description, ChangeObserver& observer,
                        qsizetype rows)
{
    m_named.emplace(index, name);
    for (qsizetype i = 0; i < rows; ++i)
        observer.rowFailed(index, description);
    m_named.reset();
}

RowName ChangeEngine::rowName(qsizetype row)
{
    if (m_named && m_named->first == row)
        return m_named->second;
    RowName name;
    const qsizetype local = row - m_pieceBase;
    if (local < 0 || local >= m_column.size())
        return name;
    name.byValue = m_keyColumns.isEmpty() || hasNullKey(local);
    if (name.byValue) {
        name.columns << m_target.field;
        name.values << m_column.text(local).toString();
        return name;
    }
    name.columns = m_keyColumns;
    for (int k = 0; k < m_keys.columnCount(); ++k)
        name.values << m_keys.value(local, k);
    return name;
}
