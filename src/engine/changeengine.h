#pragma once

#include "bulkstatement.h"
#include "caserule.h"
#include "changestatement.h"
#include "columnstore.h"
#include "connectionstring.h"
#include "database.h"
#include "jsonrows.h"
#include "keystore.h"

#include <QElapsedTimer>
#include <QSet>
#include <QHash>

#include <memory>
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
    // The server rejected the new value of row `index`; the run goes on.
    virtual void rowFailed(qsizetype index, const QString& description) = 0;
    // Asked before each further statement between two rowStarting calls; true stops the run.
    virtual bool stopRequested() { return false; }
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

// Where a run's time went, in nanoseconds: reading the column, sending the new texts to the
// server, the server's joined UPDATE (with the code-page test), and the commits.
struct ChangeTimings {
    qint64 read = 0;
    qint64 send = 0;
    qint64 update = 0;
    qint64 commit = 0;
};

// How a report names one row: by its key values, or (with no usable key) by its old text,
// which then names every row that holds it.
struct RowName {
    bool byValue = false;
    QStringList columns;  // the key columns, or the field
    QVariantList values;  // in the same order
};

// Reads one column and rewrites every value in the target's case. The new texts of a batch go
// into a temporary table (as one JSON text or as rows of bound values), and one joined UPDATE
// sets the rows: found by the table's key where it has one, else every row holding a distinct
// old text. A refused batch is halved, down to single rows. Work is committed in batches, so
// a lost connection leaves every row either wholly old or wholly new. A run is driven on one
// thread; another may only cancel its connection (cancelPoint()), which ends the run as
// stopped with the batch in flight rolled back. Driven with an undo record instead of the
// column read, it sets the rows an earlier run changed back to their old text.
class ChangeEngine {
public:
    // The rows of one transaction: at least this many (a run has a fixed number of batches, so a
    // large table has larger ones), and collected for no longer than this.
    static constexpr qsizetype kBatchRows = 10000;
    static constexpr qint64 kBatchMilliseconds = 1000;

    ChangeEngine(ConnectionDetails details, ChangeTarget target);
    ~ChangeEngine();

    // Each step throws DbError with the driver's description when it fails.
    void open();
    void readColumn();
    // Instead of readColumn(), for an undo: the rows of the record, each expected to hold the
    // text the run gave it and to get its old text back.
    void loadRecord(const UndoRecord& record);
    qsizetype rowCount() const { return m_column.size(); }
    // The size of the column's text as read, in bytes of UTF-16.
    qint64 columnTextBytes() const { return qint64(m_column.characters()) * 2; }
    const QStringList& keyColumns() const { return m_keyColumns; }
    // False when the observer stopped it or the connection was cancelled; throws DbError
    // when the connection is lost.
    bool run(ChangeObserver& observer);

    // How the new texts travel to the server: as one JSON text per batch, or as rows of bound
    // values. The default takes JSON where it is the faster way (SQL Server 2016 and later; the
    // embedded engine fills its temporary table faster from bound rows); a server that cannot
    // take JSON apart always gets bound rows.
    enum class Transfer { Fastest, JsonWherePossible, BoundRows };
    void setTransfer(Transfer transfer) { m_transfer = transfer; }
    // Valid once run() has started sending.
    bool sendsJson() const { return m_insertJson != nullptr; }

    SqlDialect dialect() const { return m_dialect; }
    // Valid once open() has returned.
    std::shared_ptr<DbCancelPoint> cancelPoint() const;
    // So far; final once run() has returned.
    const ChangeCounts& counts() const { return m_counts; }
    const ChangeTimings& timings() const { return m_timings; }
    // How a report names row `row`.
    RowName rowName(qsizetype row);
    // The rows found by key that the server set to their new text, in the order sent; exact
    // also where rows were refused or had changed meanwhile. Final once run() has returned.
    const std::vector<qsizetype>& changedRows() const { return m_changedRows; }
    // After a run on the column read: changedRows() with their keys and old texts, what an
    // undo of the run puts back.
    UndoRecord undoRecord();

private:
    using Rows = std::vector<qsizetype>;
    class CountingObserver;

    QString newText(qsizetype row) const;
    // A row with a text that stays as it is: counted as left alone or as already in case.
    void countUnchanged(qsizetype row, qsizetype rows);
    bool changes(qsizetype row) const;
    bool hasNullKey(qsizetype row) const;
    bool runByKey(ChangeObserver& observer);
    bool runByValue(ChangeObserver& observer);
    // One transaction: the rows' new texts into the temporary table, one joined UPDATE, commit.
    // A rejected row fails it as a whole; it is then redone in halves, and at last row by row,
    // so that only the rejected rows are left out.
    void applyBatch(const Rows& rows, ChangeObserver& observer);
    void sendBatch(const Rows& rows);
    void reportRefused(const Rows& rows, ChangeObserver& observer);
    void readRefused();
    void refuseIfUnfit(qsizetype row);
    // The rows' temporary rows, as JSON where the server takes it, else in chunks of bound values.
    void insertRows(const Rows& rows);
    void insertJson(const Rows& rows);
    void insertChunk(const Rows& rows, size_t begin, size_t end);
    // The JSON path where the server has it and every key column holds numbers or texts.
    void chooseTransfer();
    void redoRowByRow(const Rows& rows, ChangeObserver& observer);
    qint64 sendOneRow(qsizetype row);
    void reportValue(qsizetype firstRow, const QString& description, ChangeObserver& observer);
    void failIfConnectionLost(const DbError& error);
    bool foundByValue(qsizetype row) const;
    // Whether the observer asked to stop; once it has, the run sends nothing more.
    bool stopping(ChangeObserver& observer);
    // The rows one statement was sent for against the rows the server says it changed.
    void countSent(qsizetype expected, qint64 touched);
    qsizetype rowsHolding(qsizetype row) const;
    // Inside a batch's transaction, after its UPDATE: which of its rows found by key it changed.
    void noteChangedRows(const Rows& rows);
    QSet<QString> keysNotHoldingNewText();

    ConnectionDetails m_details;
    ChangeTarget m_target;
    CaseRule m_rule;
    std::unique_ptr<DbConnection> m_connection;
    SqlDialect m_dialect = SqlDialect::SqlServer;
    QStringList m_keyColumns;
    ColumnStore m_column;
    KeyStore m_keys;
    bool m_textColumn = true;
    FieldStorage m_storage;
    QSet<QString> m_refusedOld;  // old texts of the batch whose new text the field cannot hold
    BatchStatements m_batch;
    int m_rowsPerInsert = 1;
    // Prepared once per run: the chunk INSERT, and the batch's clearing and joined UPDATE.
    std::unique_ptr<DbBulkStatement> m_insertChunk;
    std::unique_ptr<DbBulkStatement> m_insertJson;
    JsonRows m_json;
    Transfer m_transfer = Transfer::Fastest;
    std::unique_ptr<DbBulkStatement> m_clearBatch;
    std::unique_ptr<DbBulkStatement> m_updateBatch;
    std::unique_ptr<DbStatement> m_keyedRow;
    ChangeCounts m_counts;
    ChangeTimings m_timings;
    bool m_stopped = false;
    QHash<QStringView, qsizetype> m_rowsByValue;  // rows found by value: how many hold each old text
    bool m_undoing = false;
    ColumnStore m_undoTexts;  // an undo: the old text each row gets back
    std::vector<qsizetype> m_changedRows;
    std::vector<qsizetype> m_batchChanged;  // the batch in flight's, kept once it is committed
};
