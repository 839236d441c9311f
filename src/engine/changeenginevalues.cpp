// The change engine's rows found by value: a table without a key, and the rows of a keyed
// table whose key holds a null. The server groups the distinct texts into a table of values,
// which the run reads a piece at a time.

#include "changeengine.h"

#include "changeengineparts.h"
#include "rowreader.h"
#include "statementcancel.h"
#include "valuesnapshotfile.h"


using namespace changeengine;

namespace {

// A run without a key is done in about this many joined UPDATEs (of at least kBatchRows texts
// each): each may read the whole table, so a fixed number keeps the run linear. The embedded
// engine locks its whole file for any write anyway, and reads the table at each UPDATE as fast
// as it takes the texts: there, one.
constexpr qint64 kValueBatches = 4;
constexpr qint64 kEmbeddedValueBatches = 1;

RowName ValueName(const QString& field, QStringView text)
{
    RowName name;
    name.byValue = true;
    name.columns << field;
    name.values << text.toString();
    return name;
}

}  // namespace

void ChangeEngine::attachValueFile()
{
    if (m_dialect != SqlDialect::Sqlite || m_valueFileTried)
        return;
    m_valueFileTried = true;
    const QString schema = QString::fromLatin1(ValueSnapshotFile::kSchema);
    try {
        // The run's connection names the file by the schema it attaches it as; the file's own
        // reader by "main".
        std::unique_ptr<ValueSnapshotFile> file = ValueSnapshotFile::create(
            m_journalFolder, ValueStatements(m_dialect, m_target.table, m_target.field, m_keyColumns,
                                             QStringLiteral("main"))
                                 .chunk);
        m_connection->execute(QStringLiteral("ATTACH DATABASE ? AS ") + schema, {file->path()});
        m_valueFile = std::move(file);
        // Nothing in it outlives the run: no journal, no waiting for the disk.
        m_connection->execute(QStringLiteral("PRAGMA %1.journal_mode = OFF").arg(schema));
        m_connection->execute(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(schema));
    } catch (const DbCancelled&) {
        throw;
    } catch (const DbError&) {
        if (m_valueFile) {
            m_valueFile.reset();
            m_connection->execute(QStringLiteral("DETACH DATABASE ") + schema);
        }
        return;  // the temporary table of values, read through the driver
    }
    m_pieces.values = ValueStatements(m_dialect, m_target.table, m_target.field, m_keyColumns, schema);
}

qsizetype ChangeEngine::snapshotValues(bool nullKeyRows)
{
    const TimedScope timed(m_timings.read);
    attachValueFile();
    m_valueChunk.reset();  // it names the table of values made anew here
    for (const QString& statement : nullKeyRows ? m_pieces.values.nullKeySnapshot : m_pieces.values.snapshot)
        m_connection->execute(statement);
    DbRowReader size(*m_connection, m_pieces.values.size);
    if (!size.next())
        return 0;
    m_valueIds = size.value(1).toLongLong();
    m_snapshotRows = size.value(2).toLongLong();
    return qsizetype(size.value(0).toLongLong());
}

void ChangeEngine::readValueChunk(qint64 firstId, qint64 lastId)
{
    const TimedScope timed(m_timings.read);
    clearPiece();
    m_pieceBase = qsizetype(firstId - 1);
    // Rows of a keyed table found by value go into the temporary table without a key.
    const auto add = [this](QStringView text, qint64 rows) {
        m_column.appendText(text);
        m_valueRows.push_back(rows);
        for (int k = 0; k < m_keys.columnCount(); ++k)
            m_keys.append(k, QVariant());
    };
    if (m_valueFile) {
        m_valueFile->read(firstId, lastId, add);
    } else {
        if (!m_valueChunk)
            m_valueChunk = std::make_unique<DbBulkStatement>(*m_connection, m_pieces.values.chunk);
        m_valueChunk->bind(0, QVariant(qlonglong(firstId)));
        m_valueChunk->bind(1, QVariant(qlonglong(lastId)));
        DbRowReader rows(*m_valueChunk);
        QString text;
        while (rows.next()) {
            rows.text(0, text);
            add(text, rows.value(1).toLongLong());
        }
    }
    computeNewTexts();
    m_pieceTakesJson = m_insertJson != nullptr && m_keyColumns.isEmpty();
}

bool ChangeEngine::countValues(ChangeObserver& observer)
{
    for (qsizetype row = 0; row < m_column.size(); ++row) {
        const qint64 id = qint64(m_pieceBase + row) + 1;
        if (id <= m_countedThrough)
            continue;
        m_countedThrough = id;
        const qint64 rows = m_valueRows[size_t(row)];
        m_rowsCounted += rows;
        m_textBytes += m_column.text(row).size() * 2;
        if (!changes(row))
            countUnchanged(row, qsizetype(rows));
    }
    const qsizetype read = qMax<qsizetype>(1, m_counts.read);
    const qsizetype index = qBound<qsizetype>(0, m_counts.notText + m_rowsCounted - 1, read - 1);
    observer.rowsSent(index, read);
    return observer.rowStarting(index, read);
}

bool ChangeEngine::runByValue(ChangeObserver& observer)
{
    m_counts.read = qMax<qsizetype>(m_rowCount, qsizetype(m_snapshotRows));
    m_counts.notText = m_counts.read - qsizetype(m_snapshotRows);
    m_countedThrough = 0;
    m_rowsCounted = 0;
    const qint64 batches = m_dialect == SqlDialect::Sqlite ? kEmbeddedValueBatches : kValueBatches;
    const qint64 batchIds = qMax<qint64>(kBatchRows, (m_valueIds + batches - 1) / batches);
    for (qint64 first = 1; first <= m_valueIds; first += batchIds) {
        if (stopping(observer))
            return false;
        applyValueBatch(first, qMin(first + batchIds - 1, m_valueIds), observer);
        if (m_stopped)
            return false;
    }
    return m_counts.read == 0 || observer.rowStarting(m_counts.read - 1, m_counts.read);
}

void ChangeEngine::applyValueBatch(qint64 firstId, qint64 lastId, ChangeObserver& observer)
{
    if (firstId > lastId || stopping(observer))
        return;
    qsizetype expected = 0;
    try {
        beginBatch();
        {
            const TimedScope timed(m_timings.send);
            m_clearBatch->execute();
        }
        for (qint64 first = firstId; first <= lastId; first += m_pieceLimit) {
            readValueChunk(first, qMin(lastId, first + m_pieceLimit - 1));
            // Stopped: the texts sent for this batch are dropped with it.
            if (!countValues(observer) || stopping(observer)) {
                m_stopped = true;
                rollbackBatch();
                return;
            }
            Rows changing;
            for (qsizetype row = 0; row < m_column.size(); ++row) {
                if (changes(row)) {
                    changing.push_back(row);
                    expected += qsizetype(m_valueRows[size_t(row)]);
                }
            }
            // The change log takes the texts while they travel.
            std::function<void()> log;
            if (m_journal) {
                log = [this, &changing] {
                    for (const qsizetype row : changing)
                        m_journal->add(nullptr, m_column.text(row), m_newTexts.text(row), m_valueRows[size_t(row)]);
                };
            }
            sendWhileLogging(log, [&] {
                const TimedScope timed(m_timings.send);
                insertRows(changing);
            });
        }
        if (expected > 0) {
            const TimedScope timed(m_timings.update);
            readRefused();
            if (m_journal) {
                for (const QString& oldText : std::as_const(m_refusedOld))
                    m_journal->forget(oldText);
            }
            m_updateBatch->execute();
        }
        commitBatch();
    } catch (const JournalError&) {
        rollbackBatch();
        throw;
    } catch (const DbError& error) {
        recoverFromRefusal(error);
        if (firstId == lastId) {
            reportValueRefusals(firstId, lastId, &error.description(), observer, nullptr);
        } else {
            // Halved until the rejected texts are found: each statement of its own would read the
            // whole table.
            const qint64 middle = firstId + (lastId - firstId) / 2;
            applyValueBatch(firstId, middle, observer);
            applyValueBatch(middle + 1, lastId, observer);
        }
        return;
    }
    const qint64 touched = expected > 0 ? m_updateBatch->rowsAffected() : 0;
    qsizetype refusedRows = 0;
    if (!m_refusedOld.isEmpty())
        reportValueRefusals(firstId, lastId, nullptr, observer, &refusedRows);
    m_refusedOld.clear();
    countSent(expected - refusedRows, touched);
    observer.batchCommitted();
}

void ChangeEngine::reportValueRefusals(qint64 firstId, qint64 lastId, const QString* description,
                                       ChangeObserver& observer, qsizetype* refusedRows)
{
    const QSet<QString> refusedOld = m_refusedOld;
    for (qint64 first = firstId; first <= lastId; first += m_pieceLimit) {
        readValueChunk(first, qMin(lastId, first + m_pieceLimit - 1));
        for (qsizetype row = 0; row < m_column.size(); ++row) {
            if (!changes(row))
                continue;
            const qsizetype rows = qsizetype(m_valueRows[size_t(row)]);
            const QStringView text = m_column.text(row);
            const qsizetype index = m_pieceBase + row;
            if (description) {
                fail(index, ValueName(m_target.field, text), *description, observer, rows);
            } else if (refusedOld.contains(text.toString())) {
                fail(index, ValueName(m_target.field, text), codePageRefusal(m_newTexts.text(row)), observer, rows);
                *refusedRows += rows;
            }
        }
    }
}

void ChangeEngine::runNullKeyRows(ChangeObserver& observer)
{
    const qsizetype nullKeyRows = qsizetype(FirstNumber(*m_connection, m_pieces.nullKeyCount));
    if (nullKeyRows == 0 || stopping(observer))
        return;
    snapshotValues(true);
    m_counts.read += nullKeyRows;
    m_counts.notText += qMax<qsizetype>(0, nullKeyRows - qsizetype(m_snapshotRows));
    for (qint64 first = 1; first <= m_valueIds; first += m_pieceLimit) {
        readValueChunk(first, qMin(m_valueIds, first + m_pieceLimit - 1));
        for (qsizetype row = 0; row < m_column.size(); ++row) {
            const qsizetype rows = qsizetype(m_valueRows[size_t(row)]);
            if (!changes(row)) {
                countUnchanged(row, rows);
                continue;
            }
            if (stopping(observer))
                return;
            // One statement each, committed on its own: such rows are few, and none is logged,
            // since no undo could find them by their key.
            try {
                const qint64 touched = sendOneRow(row, true);
                countSent(rows, touched);
                m_changedByValue += touched < 0 ? rows : qsizetype(touched);
            } catch (const DbError& error) {
                failIfConnectionLost(error);
                fail(m_pieceBase + row, ValueName(m_target.field, m_column.text(row)), error.description(), observer,
                     rows);
            }
        }
    }
}
