#pragma once

#include "bulkstatement.h"
#include "caserule.h"
#include "changestatement.h"
#include "columnstore.h"
#include "connectionstring.h"
#include "database.h"
#include "changejournal.h"
#include "jsonrows.h"
#include "keypiecereader.h"
#include "keystore.h"
#include "piecestatement.h"
#include "valuesnapshotfile.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UndoRecord;

// What one run changes; fixed when the run starts.
struct ChangeTarget {
    TableName table;
    QString field;
    CaseMode mode = CaseMode::Upper;
    CaseOptions options;

    CaseRule rule() const { return CaseRule(mode, options); }
};

// Told by the engine how the run goes; the window shows it, a benchmark may ignore it.
class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    // Rows up to `index` (0-based) of `count` are started; false stops the run there.
    virtual bool rowStarting(qsizetype index, qsizetype count) = 0;
    // The server rejected the new value of row `index`; the run goes on. The engine's rowName()
    // names the row during the call.
    virtual void rowFailed(qsizetype index, const QString& description) = 0;
    // Asked before each further statement between two rowStarting calls; true stops the run.
    virtual bool stopRequested() { return false; }
    // Rows up to `index` (0-based) of `count` are with the server: sent in the batch in flight,
    // or done. Told while a batch's transaction is open: the observer must not touch the table.
    virtual void rowsSent(qsizetype, qsizetype) {}
    // A batch was committed: the engine's counts() are now what the database holds.
    virtual void batchCommitted() {}
};

// How many rows a run read, and what became of them. Rows found by value count once each.
struct ChangeCounts {
    qsizetype read = 0;
    qsizetype changed = 0;           // rows the server set to their new text
    qsizetype alreadyInCase = 0;     // text already in the target case: nothing sent
    qsizetype leftAlone = 0;         // cased by hand, and the options leave such values alone
    qsizetype refused = 0;           // the server rejected the new text: the old text stays
    qsizetype changedMeanwhile = 0;  // no longer held the text that was read: left alone
    qsizetype notText = 0;           // null, or a column of another type: never rewritten
};

// Where a run's time went, in nanoseconds: reading the column, computing the new texts, sending
// them to the server, the server's joined UPDATE (with the code-page test), writing the change
// log, and the commits.
struct ChangeTimings {
    qint64 read = 0;
    qint64 compute = 0;
    qint64 send = 0;
    qint64 update = 0;
    qint64 log = 0;
    qint64 commit = 0;
};

// How a report names one row: by its key values, or (with no usable key) by its old text,
// which then names every row that holds it.
struct RowName {
    bool byValue = false;
    QStringList columns;  // the key columns, or the field
    QVariantList values;  // in the same order
};

// Reads one column a bounded piece at a time and rewrites every value in the target's case,
// so that its memory stays the same whatever the table's size. A table with a key is read in
// the key's order and each piece is one batch, the next piece being read on a second connection
// (PieceReadAhead) while the batch before is sent; without a key the server first groups the
// column's distinct texts, and the batches (about eight a run, since each joined UPDATE may read
// the whole table) are filled from them piece by piece. The new texts of a batch go into a
// temporary table (as one JSON text or as rows of bound values), and one joined UPDATE sets the
// rows: found by the key where the table has one, else every row holding a distinct old text. A
// refused batch is halved, down to single rows. Work is committed in batches, so a lost
// connection leaves every row either wholly old or wholly new; each batch's rows are in the
// run's change log (ChangeJournal) before the batch is committed. A run is driven on one thread;
// another may only cancel its connection (cancelPoint()), which ends the run as stopped with the
// batch in flight rolled back. Driven with an undo record (a change log) instead of the column,
// it sets the rows an earlier run changed back to their old text.
class ChangeEngine {
public:
    // The rows of one batch: at least this many (a run has a fixed number of batches where that
    // is fewer, so a large table has larger ones), and at most the rows of a piece.
    static constexpr qsizetype kBatchRows = 10000;
    // The rows (or without a key the distinct texts) one piece holds: what bounds the memory.
    static constexpr qsizetype kPieceRows = 100000;

    ChangeEngine(ConnectionDetails details, ChangeTarget target);
    ~ChangeEngine();

    // Each step throws DbError with the driver's description when it fails.
    void open();
    // Finds how the rows are found (by key or by value), the field's type and the table's row
    // count, and reads the first piece; without a key the server groups every distinct text of
    // the column at once. A row is changed from the text it held when its piece was read.
    void readColumn();
    // Instead of readColumn(), for an undo: the rows of the record's change log still to put
    // back, each expected to hold the text the run gave it and to get its old text back.
    void loadRecord(const UndoRecord& record);
    // The rows the server counted before the first piece.
    qsizetype rowCount() const { return m_rowCount; }
    // The size of the column's text read so far, in bytes of UTF-16.
    qint64 columnTextBytes() const { return m_textBytes; }
    const QStringList& keyColumns() const { return m_keyColumns; }
    // False when the observer stopped it or the connection was cancelled; throws DbError
    // when the connection is lost, JournalError when the change log cannot be written.
    bool run(ChangeObserver& observer);

    // How the new texts travel to the server: as one JSON text per batch, or as rows of bound
    // values. The default takes JSON where it is the faster way (SQL Server 2016 and later; the
    // embedded engine fills its temporary table faster from bound rows); a server that cannot
    // take JSON apart always gets bound rows.
    enum class Transfer { Fastest, JsonWherePossible, BoundRows };
    void setTransfer(Transfer transfer) { m_transfer = transfer; }
    // Valid once run() has started sending.
    bool sendsJson() const { return m_insertJson != nullptr; }
    // Fewer rows a piece than kPieceRows (tests use it to cross pieces with small tables).
    void setPieceRows(qsizetype rows) { m_pieceLimit = qMax<qsizetype>(1, rows); }
    // Where the change log goes; ChangeJournalFolder() unless set.
    void setJournalFolder(const QString& folder) { m_journalFolder = folder; }

    SqlDialect dialect() const { return m_dialect; }
    // Valid once open() has returned.
    std::shared_ptr<DbCancelPoint> cancelPoint() const;
    // So far; final once run() has returned.
    const ChangeCounts& counts() const { return m_counts; }
    const ChangeTimings& timings() const { return m_timings; }
    // How a report names row `row`: a row of the piece in flight, or the row being reported.
    RowName rowName(qsizetype row);
    // After a run: its change log, what an undo of it puts back (no run when it made none).
    // After an undo: the rows of the log it has not put back (nothing once it was completed).
    UndoRecord undoRecord();
    // The change log a run writes, once run() has made it (empty before, and for an undo).
    QString undoRecordPath() const { return m_journal ? m_journal->path() : QString(); }

private:
    using Rows = std::vector<qsizetype>;  // rows of the piece in memory
    class CountingObserver;

    QString newText(qsizetype row) const { return m_newTexts.text(row).toString(); }
    // A row with a text that stays as it is: counted as left alone or as already in case.
    void countUnchanged(qsizetype row, qsizetype rows);
    bool changes(qsizetype row) const;
    bool hasNullKey(qsizetype row) const;
    qsizetype batchRows(qsizetype rows) const;
    void clearPiece();
    // The piece's new texts, each computed once.
    void computeNewTexts();
    bool runByKey(ChangeObserver& observer);
    KeyPieceShape pieceShape() const;
    // The piece after the last, into memory; false when there is none.
    bool nextKeyPiece();
    bool installKeyPiece(KeyPiece piece, bool first);
    bool runUndo(ChangeObserver& observer);
    bool runByValue(ChangeObserver& observer);
    void runNullKeyRows(ChangeObserver& observer);
    // The distinct texts into the server's table of values; their number.
    qsizetype snapshotValues(bool nullKeyRows = false);
    // On the embedded engine: the table of values into a file of the run's own, where it can be
    // had (else it stays among the connection's temporary tables).
    void attachValueFile();
    void readValueChunk(qint64 firstId, qint64 lastId);
    // One transaction of the texts with ids from first to last, read piece by piece; halved
    // when refused.
    void applyValueBatch(qint64 firstId, qint64 lastId, ChangeObserver& observer);
    // Counts the texts of the piece not counted before, and tells the observer how far the run
    // is; false when it stops the run.
    bool countValues(ChangeObserver& observer);
    void reportValueRefusals(qint64 firstId, qint64 lastId, const QString* description, ChangeObserver& observer,
                             qsizetype* refusedRows);
    // One transaction: the rows' new texts into the temporary table, one joined UPDATE, the
    // change log, commit. A rejected row fails it as a whole; it is then redone in halves, and
    // at last row by row, so that only the rejected rows are left out.
    void applyBatch(const Rows& rows, ChangeObserver& observer);
    void sendBatch(const Rows& rows);
    // A batch's transaction on the server and in the change log: the log is committed first.
    void beginBatch();
    void commitBatch();
    void rollbackBatch();
    // An undo: the rows of the batch just committed are marked as put back in its change log.
    void markPutBack();
    QString codePageRefusal(QStringView newText) const;
    void reportRefused(const Rows& rows, ChangeObserver& observer);
    void readRefused();
    void refuseIfUnfit(qsizetype row);
    // The rows' temporary rows, as JSON where the server takes it, else in chunks of bound values.
    void insertRows(const Rows& rows);
    void insertJson(const Rows& rows);
    void insertChunk(const Rows& rows, size_t begin, size_t end);
    // The JSON path where the server has it.
    void chooseTransfer();
    // Whether the piece's rows may travel as JSON: the server takes it, and every key value of
    // the piece is a number or a text.
    bool keysTakeJson() const;
    // After a refused batch: rolls it back, throws on if the connection is lost, and prepares the
    // batch statements again, since a server may drop with its transaction what was first
    // prepared inside it (Babelfish does).
    void recoverFromRefusal(const DbError& error);
    void redoRowByRow(const Rows& rows, ChangeObserver& observer);
    qint64 sendOneRow(qsizetype row, bool byValue);
    void fail(qsizetype index, const RowName& name, const QString& description, ChangeObserver& observer,
              qsizetype rows = 1);
    void failIfConnectionLost(const DbError& error);
    // Whether the observer asked to stop; once it has, the run sends nothing more.
    bool stopping(ChangeObserver& observer);
    // The temporary rows of the batch in flight are with the server up to `row` of the piece.
    void sentThrough(qsizetype row);
    // The rows one statement was sent for against the rows the server says it changed.
    void countSent(qsizetype expected, qint64 touched);
    // Inside a batch's transaction, after its UPDATE: which of its rows found by key it changed.
    void noteChangedRows(const Rows& rows);
    QSet<QString> keysNotHoldingNewText();
    // The rows into the change log's batch in flight; safe on another thread while the rows stay.
    void logRows(const Rows& rows);
    // Runs `send` here while `log` (when given) writes the change log on a thread of its own;
    // waits for the log either way, and passes on what either threw.
    void sendWhileLogging(const std::function<void()>& log, const std::function<void()>& send);
    void openJournal();

    ConnectionDetails m_details;
    ChangeTarget m_target;
    CaseRule m_rule;
    std::unique_ptr<DbConnection> m_connection;
    SqlDialect m_dialect = SqlDialect::SqlServer;
    QStringList m_keyColumns;
    QList<bool> m_timestampKeys;
    QList<bool> m_codePageKeys;
    bool m_firstKeyRange = false;  // the batches' UPDATE keeps to the range of their first key
    qsizetype m_rowCount = 0;
    qint64 m_textBytes = 0;
    qsizetype m_pieceLimit = kPieceRows;
    PieceStatements m_pieces;
    std::unique_ptr<KeyPieceReader> m_pieceReader;  // on the run's connection
    std::unique_ptr<PieceReadAhead> m_readAhead;    // the next piece, while a batch is sent
    std::unique_ptr<DbBulkStatement> m_valueChunk;
    std::unique_ptr<ValueSnapshotFile> m_valueFile;  // the embedded engine's table of values
    bool m_valueFileTried = false;
    QVariantList m_lastKey;
    bool m_pieceReady = false;  // the first piece, read with the column's types
    bool m_morePieces = false;
    qint64 m_valueIds = 0;      // without a key: the highest id of the table of values

    // The piece in memory: old texts, new texts, keys; without a key the rows each text stands
    // for; in an undo each row's id in the change log. Row i of the piece is row m_pieceBase + i
    // of the run.
    ColumnStore m_column;
    ColumnStore m_newTexts;
    KeyStore m_keys;
    std::vector<qint64> m_valueRows;
    std::vector<qint64> m_logIds;
    qsizetype m_pieceBase = 0;
    std::optional<std::pair<qsizetype, RowName>> m_named;  // the row being reported

    bool m_textColumn = true;
    FieldStorage m_storage;
    QSet<QString> m_refusedOld;  // old texts of the batch whose new text the field cannot hold
    BatchStatements m_batch;
    int m_rowsPerInsert = 1;
    // Prepared once per run: the chunk INSERT, and the batch's clearing and joined UPDATE.
    std::unique_ptr<DbBulkStatement> m_insertChunk;
    std::unique_ptr<DbBulkStatement> m_insertJson;
    bool m_pieceTakesJson = false;
    JsonRows m_json;
    Transfer m_transfer = Transfer::Fastest;
    std::unique_ptr<DbBulkStatement> m_clearBatch;
    std::unique_ptr<DbBulkStatement> m_updateBatch;
    std::unique_ptr<DbBulkStatement> m_keyedRow;
    ChangeCounts m_counts;
    ChangeTimings m_timings;
    bool m_stopped = false;
    qint64 m_snapshotRows = 0;    // the rows the table of values stands for
    qint64 m_countedThrough = 0;  // without a key: the texts counted so far, by id
    qsizetype m_rowsCounted = 0;  // and the rows they stand for
    qint64 m_changedByValue = 0;
    ChangeObserver* m_observer = nullptr;  // the run's, while it runs
    qsizetype m_sentThrough = -1;          // the last row of the run told to be with the server

    bool m_undoing = false;
    QString m_journalFolder;
    std::unique_ptr<ChangeJournal> m_journal;  // a run's change log, written batch by batch
    std::unique_ptr<ChangeJournal> m_undoLog;  // an undo's: the change log it works from
    std::vector<qsizetype> m_batchChanged;  // the batch in flight's rows it changed (by key)
};
