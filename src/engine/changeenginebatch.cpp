// The change engine's batches: the temporary rows, the joined UPDATE, the code-page test, the
// change log written before each commit, and the halving of a refused batch.

#include "changeengine.h"

#include "changeengineparts.h"
#include "rowreader.h"
#include "statementcancel.h"

#include <future>

using namespace changeengine;

void ChangeEngine::chooseTransfer()
{
    m_insertJson.reset();
    if (m_transfer == Transfer::BoundRows || m_batch.insertJson.isEmpty()
        || (m_transfer == Transfer::Fastest && m_dialect == SqlDialect::Sqlite))
        return;
    try {
        m_connection->execute(m_batch.jsonProbe);
    } catch (const DbCancelled&) {
        throw;
    } catch (const DbError&) {
        return;  // an older server, or a database at an older compatibility level
    }
    m_insertJson = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insertJson);
}

void ChangeEngine::insertRows(const Rows& rows)
{
    if (m_pieceTakesJson) {
        insertJson(rows);
        return;
    }
    for (size_t begin = 0; begin < rows.size(); begin += size_t(m_rowsPerInsert))
        insertChunk(rows, begin, qMin(begin + size_t(m_rowsPerInsert), rows.size()));
}

void ChangeEngine::insertJson(const Rows& rows)
{
    m_json.clear();
    qsizetype lastInJson = -1;
    auto send = [&] {
        m_insertJson->bindText(0, m_json.text());
        m_insertJson->execute();
        m_json.clear();
        sentThrough(lastInJson);
    };
    Rows boundRows;  // rows with a value that JSON would not carry exactly
    for (const qsizetype row : rows) {
        const QStringView oldText = m_column.text(row);
        const QStringView changed = m_newTexts.text(row);
        bool carried = JsonRows::carries(oldText) && JsonRows::carries(changed);
        for (int k = 0; carried && k < m_keys.columnCount(); ++k)
            carried = JsonRows::carriesValue(m_keys.value(row, k));
        if (!carried) {
            boundRows.push_back(row);
            continue;
        }
        m_json.beginRow();
        for (int k = 0; k < m_keys.columnCount(); ++k)
            m_json.addValue(m_keys.value(row, k));
        m_json.addText(oldText);
        m_json.addText(changed);
        m_json.endRow();
        lastInJson = row;
        if (m_json.size() >= kJsonCharacters)
            send();
    }
    if (m_json.rows() > 0)
        send();
    for (size_t begin = 0; begin < boundRows.size(); begin += size_t(m_rowsPerInsert))
        insertChunk(boundRows, begin, qMin(begin + size_t(m_rowsPerInsert), boundRows.size()));
}

void ChangeEngine::insertChunk(const Rows& rows, size_t begin, size_t end)
{
    const int chunkRows = int(end - begin);
    std::unique_ptr<DbBulkStatement> shorter;
    if (chunkRows != m_rowsPerInsert)
        shorter = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insert(chunkRows));
    DbBulkStatement& insert = shorter ? *shorter : *m_insertChunk;
    int parameter = 0;
    for (size_t i = begin; i < end; ++i) {
        const qsizetype row = rows[i];
        for (int k = 0; k < m_keys.columnCount(); ++k)
            insert.bind(parameter++, m_keys.value(row, k));
        insert.bindText(parameter++, m_column.text(row));
        insert.bindText(parameter++, m_newTexts.text(row));
    }
    insert.execute();
    sentThrough(rows[end - 1]);
}

void ChangeEngine::sentThrough(qsizetype row)
{
    if (!m_observer || m_keyColumns.isEmpty() || row < 0)
        return;
    const qsizetype index = m_pieceBase + row;
    if (index > m_sentThrough) {
        m_sentThrough = index;
        m_observer->rowsSent(index, qMax(m_rowCount, index + 1));
    }
}

void ChangeEngine::beginBatch()
{
    m_refusedOld.clear();
    if (m_journal)
        m_journal->begin();
    m_connection->beginTransaction();
}

void ChangeEngine::sendBatch(const Rows& rows)
{
    beginBatch();
    // Every row of the batch is written to the change log while the server works; the few rows
    // it then did not change are taken out again before the log is committed.
    const bool logging = m_journal && !m_undoing;
    sendWhileLogging(logging ? std::function<void()>([this, &rows] { logRows(rows); }) : nullptr, [&] {
        {
            const TimedScope timed(m_timings.send);
            m_clearBatch->execute();
            insertRows(rows);
        }
        const TimedScope timed(m_timings.update);
        readRefused();
        m_updateBatch->execute();
        noteChangedRows(rows);
    });
    if (logging && m_batchChanged.size() != rows.size()) {
        const TimedScope timed(m_timings.log);
        m_journal->rollback();
        m_journal->begin();
        logRows(m_batchChanged);
    }
    commitBatch();
}

void ChangeEngine::sendWhileLogging(const std::function<void()>& log, const std::function<void()>& send)
{
    if (!log) {
        send();
        return;
    }
    std::future<void> logged = std::async(std::launch::async, log);
    try {
        send();
    } catch (...) {
        logged.wait();
        throw;
    }
    const TimedScope timed(m_timings.log);
    logged.get();
}

void ChangeEngine::commitBatch()
{
    if (m_journal) {
        // A batch that will not be committed is not logged: the statement that ended it may
        // have returned normally after a cancel.
        m_connection->cancelPoint()->throwIfCancelled();
        const TimedScope timed(m_timings.log);
        m_journal->commit();
    }
    const TimedScope timed(m_timings.commit);
    try {
        m_connection->commit();
    } catch (const DbError&) {
        // Logged but not committed: taken out of the log again, best effort (left in, it would
        // do no harm to an undo, which changes only rows holding the run's new text).
        if (m_journal) {
            try {
                m_journal->discardLastBatch();
            } catch (const JournalError&) {
            }
        }
        throw;
    }
}

void ChangeEngine::rollbackBatch()
{
    m_refusedOld.clear();
    if (m_journal)
        m_journal->rollback();
    try {
        m_connection->rollback();
    } catch (const DbError&) {
    }
}

void ChangeEngine::logRows(const Rows& rows)
{
    if (!m_journal || m_undoing)
        return;
    std::vector<QVariant> keys(size_t(m_keys.columnCount()));
    for (const qsizetype row : rows) {
        for (int k = 0; k < m_keys.columnCount(); ++k)
            keys[size_t(k)] = m_keys.at(row, k);
        m_journal->add(keys.data(), m_column.text(row), m_newTexts.text(row));
    }
}

void ChangeEngine::readRefused()
{
    if (m_batch.refused.isEmpty())
        return;
    m_connection->execute(m_batch.fit);
    QSet<QString> lostOnTheWay;  // kept by the server, but not as the client reads it back
    {
        DbRowReader refused(*m_connection, m_batch.refused);
        QString oldText, stored, unchanged;
        while (refused.next()) {
            if (!refused.text(0, oldText))
                continue;
            refused.text(1, stored);
            refused.text(2, unchanged);
            if (unchanged.trimmed() != QLatin1String("1")) {
                m_refusedOld.insert(oldText);
            } else if (stored != m_rule.apply(oldText)) {
                m_refusedOld.insert(oldText);
                lostOnTheWay.insert(oldText);
            }
        }
    }
    if (lostOnTheWay.isEmpty())
        return;
    DbBulkStatement forget(*m_connection, m_batch.forget);
    for (const QString& oldText : std::as_const(lostOnTheWay)) {
        forget.bindText(0, oldText);
        forget.bindText(1, oldText);
        forget.execute();
    }
}

QString ChangeEngine::codePageRefusal(QStringView newText) const
{
    constexpr qsizetype kShown = 60;
    const QString shown = newText.size() > kShown ? newText.left(kShown).toString() + QChar(0x2026) : newText.toString();
    return QStringLiteral("The new text \"%1\" has a letter that this field's code page%2 cannot hold: it would be "
                          "stored as \"?\". The row keeps its old text.")
        .arg(shown, m_storage.collation.isEmpty() ? QString()
                                                  : QStringLiteral(" (collation %1)").arg(m_storage.collation));
}

void ChangeEngine::reportRefused(const Rows& rows, ChangeObserver& observer)
{
    if (m_refusedOld.isEmpty())
        return;
    const QSet<QString> refusedOld = std::exchange(m_refusedOld, {});
    for (const qsizetype row : rows) {
        if (refusedOld.contains(m_column.text(row).toString()))
            fail(m_pieceBase + row, rowName(m_pieceBase + row), codePageRefusal(m_newTexts.text(row)), observer);
    }
}

void ChangeEngine::refuseIfUnfit(qsizetype row)
{
    if (m_batch.refused.isEmpty())
        return;
    // The same test as a batch's, on a batch of this one row.
    m_refusedOld.clear();
    m_clearBatch->execute();
    insertRows(Rows{row});
    readRefused();
    if (!std::exchange(m_refusedOld, {}).isEmpty())
        throw DbError(codePageRefusal(m_newTexts.text(row)));
}

qint64 ChangeEngine::sendOneRow(qsizetype row, bool byValue)
{
    refuseIfUnfit(row);
    const QString oldText = m_column.text(row).toString();
    const QString changed = newText(row);
    if (byValue) {
        // Without a usable key the row is found by its exact value.
        const BoundStatement statement = ChangeStatement(m_dialect, m_target.table, m_target.field, oldText, changed);
        return m_connection->execute(statement.text, statement.values);
    }
    if (!m_keyedRow) {
        m_keyedRow = std::make_unique<DbBulkStatement>(
            *m_connection, KeyedChangeStatement(m_dialect, m_target.table, m_target.field, m_keyColumns));
    }
    QVariantList keyValues;
    for (int k = 0; k < m_keys.columnCount(); ++k)
        keyValues << m_keys.value(row, k);
    // Bound as a batch's texts are, so that every character reaches the server.
    const QVariantList values = KeyedChangeValues(m_dialect, oldText, changed, keyValues);
    for (int i = 0; i < values.size(); ++i)
        m_keyedRow->bind(i, values[i]);
    m_keyedRow->execute();
    return m_keyedRow->rowsAffected();
}

void ChangeEngine::recoverFromRefusal(const DbError& error)
{
    rollbackBatch();
    failIfConnectionLost(error);
    if (m_dialect == SqlDialect::Sqlite)
        return;  // keeps them: preparing again would only cost time
    m_insertChunk = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insert(m_rowsPerInsert));
    m_clearBatch = std::make_unique<DbBulkStatement>(*m_connection, m_batch.clear);
    m_updateBatch = std::make_unique<DbBulkStatement>(*m_connection, m_batch.update);
    if (m_insertJson)
        m_insertJson = std::make_unique<DbBulkStatement>(*m_connection, m_batch.insertJson);
    m_keyedRow.reset();
}

void ChangeEngine::redoRowByRow(const Rows& rows, ChangeObserver& observer)
{
    for (const qsizetype row : rows) {
        if (stopping(observer))
            return;
        try {
            beginBatch();
            const qint64 touched = sendOneRow(row, false);
            m_batchChanged.clear();
            if (touched != 0)
                m_batchChanged.push_back(row);
            logRows(m_batchChanged);
            commitBatch();
            countSent(1, touched);
            markPutBack();
            observer.batchCommitted();
        } catch (const JournalError&) {
            rollbackBatch();
            throw;
        } catch (const DbError& error) {
            recoverFromRefusal(error);
            fail(m_pieceBase + row, rowName(m_pieceBase + row), error.description(), observer);
        }
    }
}

void ChangeEngine::applyBatch(const Rows& rows, ChangeObserver& observer)
{
    if (rows.empty() || stopping(observer))
        return;
    bool sent = false;
    try {
        sendBatch(rows);
        sent = true;
        // Rows whose new text the field cannot hold were left out on purpose: refused, not
        // changed meanwhile.
        qsizetype expected = 0;
        for (const qsizetype row : rows)
            expected += !m_refusedOld.contains(m_column.text(row).toString());
        countSent(expected, m_updateBatch->rowsAffected());
        markPutBack();
        observer.batchCommitted();
    } catch (const JournalError&) {
        rollbackBatch();
        throw;
    } catch (const DbError& error) {
        recoverFromRefusal(error);
        if (qsizetype(rows.size()) <= kRowByRowBelow) {
            // Each row on its own, so that only the rejected one is left out and reported.
            redoRowByRow(rows, observer);
        } else {
            // Halve the batch until the rejected rows are found rather than send one statement
            // per row: each statement of its own is a commit, so one rejected row would cost
            // thousands of them.
            const auto middle = rows.begin() + std::ptrdiff_t(rows.size() / 2);
            applyBatch(Rows(rows.begin(), middle), observer);
            applyBatch(Rows(middle, rows.end()), observer);
        }
    }
    if (sent)
        reportRefused(rows, observer);
}
