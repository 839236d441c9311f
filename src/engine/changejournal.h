#pragma once

#include "caserule.h"
#include "failure.h"
#include "journalrows.h"
#include "tablename.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A change log that cannot be made, written or read.
class JournalError : public Failure {
public:
    using Failure::Failure;
};

// The folder of the change logs: $XDG_STATE_HOME/Tavrenix/Velquor (~/.local/state/Tavrenix/Velquor
// when the variable is not set). Only its owner may enter it.
QString ChangeJournalFolder();

// Makes `folder` where it is missing and leaves it owner-only (0700); false when it cannot.
bool MakeOwnerOnlyFolder(const QString& folder);

// A new, empty file `<stem>-<8 random hex digits><suffix>` in `folder`, owner-only (0600) before
// anything is written to it; SQLite gives the files it keeps beside a database the same mode.
struct OwnerOnlyFile {
    QString path;
    QString error;  // why it could not be made; empty when it was
};
OwnerOnlyFile CreateOwnerOnlyFile(const QString& folder, const QString& stem, const QString& suffix);

// What a change log says about its run. The connection's user name and password are never in it.
struct JournalHeader {
    QString server;
    QString port;
    QString database;
    bool localConnection = false;
    TableName table;
    QString field;
    CaseMode mode = CaseMode::Upper;
    CaseOptions options;
    QStringList keyColumns;  // empty: the rows were found by value, and the run cannot be undone
    QDateTime started;
    // A later run has started: the log stays for the record, but is no longer the last change.
    bool superseded = false;
    // Rows the run changed through their value although the table has a key (a key held a null).
    qint64 changedByValue = 0;
};

// The change log of one run: an SQLite file, readable by its owner only, that holds what the
// run set: for each row its key values, old and new text (without a key, each distinct old
// text and the rows that held it). Each batch's rows reach the disk before the server commits
// the batch, so the log is never behind the database; a batch logged but then not committed
// does no harm, since an undo changes only rows that still hold the run's new text. The rows an
// undo has put back are marked so. The last kKeptRuns logs are kept, the oldest removed first.
class ChangeJournal {
public:
    static constexpr int kKeptRuns = 10;

    // A new log in `folder`, which is made if need be; older logs beyond the last kKeptRuns,
    // this one counted, are removed. Throws JournalError.
    static std::unique_ptr<ChangeJournal> create(const QString& folder, const JournalHeader& header);
    static std::unique_ptr<ChangeJournal> open(const QString& path);
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    const QString& path() const { return m_path; }
    const JournalHeader& header() const { return m_header; }

    // One batch: the rows added between begin() and commit() are on the disk when commit()
    // returns; rollback() drops them.
    void begin();
    // Key values in the order of the header's key columns; `rows` is the rows a text found by
    // value stands for.
    void add(const QVariant* keyValues, QStringView oldText, QStringView newText, qint64 rows = 1);
    // Drops the rows added in this batch whose old text is `oldText`.
    void forget(QStringView oldText);
    void commit();
    void rollback();
    // Takes the batch committed last out of the log again.
    void discardLastBatch();
    void setChangedByValue(qint64 rows);

    struct Row {
        qint64 id = 0;
        QVariantList keys;
        QString oldText;
        QString newText;
        qint64 rows = 1;
    };
    // Up to `limit` rows with an id above `after`, in id order: every row, or only those an
    // undo has still to put back.
    std::vector<Row> rowsAfter(qint64 after, qsizetype limit, bool onlyToUndo);
    qint64 rowsToUndo();
    // The rows put back by an undo, in one transaction.
    void markUndone(const std::vector<qint64>& ids);

    // The logs in `folder`, newest first.
    static QStringList list(const QString& folder);
    // The header of the newest log, if there is one.
    static std::optional<JournalHeader> newest(const QString& folder, QString* path = nullptr);
    // Marks every log in the folder as no longer the last change.
    static void supersedeAll(const QString& folder);
    // Removes a log and the files SQLite keeps beside it.
    static void remove(const QString& path);

private:
    // Rows are packed into one value per batch, or per this many bytes where a batch has more.
    static constexpr qsizetype kPackedBytes = 8 * 1024 * 1024;

    struct BatchRange {
        qint64 id = 0;
        qint64 first = 0;
        qint64 rows = 0;
        QByteArray undone;
        bool isUndone(qint64 row) const;
    };

    ChangeJournal(QString path, sqlite3* db);
    static std::unique_ptr<ChangeJournal> openFile(const QString& path);
    void exec(const char* sql);
    qint64 number(const char* sql);
    void flush();
    // The batches holding rows numbered above `after`, in order.
    std::vector<BatchRange> batchRanges(qint64 after);
    void readHeader();
    void writeHeader();
    sqlite3_stmt* prepare(const QString& sql);
    [[noreturn]] void fail(const QString& what) const;

    QString m_path;
    sqlite3* m_db = nullptr;
    JournalHeader m_header;
    JournalRows m_pending;    // rows added but not yet written
    qint64 m_batchFirst = 0;  // the first id in the table of the batch in flight
    qint64 m_nextRow = 1;     // the number the next row logged gets
    qint64 m_batchRows = 0;
    bool m_inBatch = false;
};
