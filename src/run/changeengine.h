#pragma once

#include "casemode.h"
#include "bulkstatement.h"
#include "changestatement.h"
#include "columnstore.h"
#include "connectionstring.h"
#include "database.h"
#include "keystore.h"

#include <QElapsedTimer>
#include <QSet>

#include <memory>
#include <vector>

// What one run changes; fixed when the run starts.
struct ChangeTarget {
    TableName table;
    QString field;
    CaseMode mode = CaseMode::Upper;
};

// Told by the engine how the run goes; the window shows it, a benchmark may ignore it.
class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    // Rows up to `index` (0-based) of `count` are started; false stops the run there.
    virtual bool rowStarting(qsizetype index, qsizetype count) = 0;
    // The server rejected the new value of row `index`; the run goes on.
    virtual void rowFailed(qsizetype index, const QString& description) = 0;
};

// Reads one column and rewrites every value in the target's case. Rows are found by the
// table's key where it has one, one prepared statement per changed row; a table without a
// key gets one joined UPDATE per batch of distinct values. Work is committed in batches, so
// a lost connection leaves every row either wholly old or wholly new.
class ChangeEngine {
public:
    // Largest batch of rows in one transaction, and the longest time one is collected.
    static constexpr qsizetype kBatchRows = 10000;
    static constexpr qint64 kBatchMilliseconds = 1000;

    ChangeEngine(ConnectionDetails details, ChangeTarget target);
    ~ChangeEngine();

    // Each step throws DbError with the driver's description when it fails.
    void open();
    void readColumn();
    qsizetype rowCount() const { return m_column.size(); }
    const QStringList& keyColumns() const { return m_keyColumns; }
    // False when the observer stopped it; throws DbError when the connection is lost.
    bool run(ChangeObserver& observer);

    SqlDialect dialect() const { return m_dialect; }

private:
    using Rows = std::vector<qsizetype>;

    QString newText(qsizetype row) const;
    bool changes(qsizetype row) const;
    bool hasNullKey(qsizetype row) const;
    bool runByKey(ChangeObserver& observer);
    bool runByValue(ChangeObserver& observer);
    // One transaction: the rows' new texts into the temporary table, one joined UPDATE, commit.
    // A rejected row fails it as a whole; it is then redone so only that row is left out.
    void applyBatch(const Rows& rows, ChangeObserver& observer);
    void sendBatch(const Rows& rows);
    void reportRefused(const Rows& rows, ChangeObserver& observer);
    void readRefused();
    void refuseIfUnfit(qsizetype row);
    void insertChunk(const Rows& rows, size_t begin, size_t end);
    void redoRowByRow(const Rows& rows, ChangeObserver& observer);
    void sendOneRow(qsizetype row);
    void reportValue(qsizetype firstRow, const QString& description, ChangeObserver& observer);
    void failIfConnectionLost(const DbError& error);

    ConnectionDetails m_details;
    ChangeTarget m_target;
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
    std::unique_ptr<DbBulkStatement> m_clearBatch;
    std::unique_ptr<DbBulkStatement> m_updateBatch;
    std::vector<QString> m_chunkNewTexts;  // bound by the chunk's INSERT until it has run
    std::unique_ptr<DbStatement> m_keyedRow;
};
