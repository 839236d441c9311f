// The change engine's record of what a run changed, and the undo run that puts it back.

#include "changeengine.h"

#include "changeengineparts.h"
#include "rowreader.h"
#include "undorecord.h"

using namespace changeengine;

namespace {

// One key value as a text that tells it from every other, whichever type the driver gave it in.
void AppendKeyText(QString& key, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        key += QStringLiteral("N;");
        return;
    }
    const QString text = value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray().toHex())
                                                                 : value.toString();
    key += QString::number(text.size()) + QLatin1Char(':') + text;
}

}  // namespace

void ChangeEngine::loadRecord(const UndoRecord& record)
{
    m_undoing = true;
    m_rowCount = 0;
    // Rows found by value cannot be told apart: such a record puts nothing back.
    if (!record.foundByKey())
        return;
    m_undoLog = ChangeJournal::open(record.journalPath());
    m_keyColumns = m_undoLog->header().keyColumns;
    m_keys.setColumnCount(int(m_keyColumns.size()));
    // The old texts came out of this field, so they fit it.
    m_textColumn = true;
    m_storage = FieldStorage();
    m_rowCount = qsizetype(m_undoLog->rowsToUndo());
}

bool ChangeEngine::runUndo(ChangeObserver& observer)
{
    if (!m_undoLog)
        return true;
    const qsizetype pieceRows = batchRows(m_rowCount);
    m_pieceBase = 0;
    clearPiece();
    qint64 after = 0;
    for (;;) {
        if (stopping(observer))
            return false;
        std::vector<ChangeJournal::Row> logged;
        {
            const TimedScope timed(m_timings.read);
            logged = m_undoLog->rowsAfter(after, pieceRows, true);
        }
        if (logged.empty())
            break;
        after = logged.back().id;
        m_pieceBase += m_column.size();
        clearPiece();
        // Each row is to hold the run's new text, and gets its old text back.
        for (const ChangeJournal::Row& row : logged) {
            m_column.appendText(row.newText);
            m_newTexts.appendText(row.oldText);
            for (int k = 0; k < m_keys.columnCount(); ++k)
                m_keys.append(k, row.keys.value(k));
            m_logIds.push_back(row.id);
        }
        m_pieceTakesJson = keysTakeJson();
        Rows batch;
        for (qsizetype row = 0; row < m_column.size(); ++row) {
            const qsizetype index = m_pieceBase + row;
            if (!observer.rowStarting(index, qMax(m_rowCount, index + 1)))
                return false;
            ++m_counts.read;
            batch.push_back(row);
        }
        applyBatch(batch, observer);
        sentThrough(m_column.size() - 1);
    }
    if (m_stopped)
        return false;
    // Rows the server refused stay in the log, for another try once it takes them.
    if (m_counts.refused > 0)
        return true;
    // Done: the log goes, and with it the undo.
    const QString path = m_undoLog->path();
    m_undoLog.reset();
    ChangeJournal::remove(path);
    return true;
}

void ChangeEngine::markPutBack()
{
    if (!m_undoing || !m_undoLog || m_batchChanged.empty())
        return;
    std::vector<qint64> ids;
    ids.reserve(m_batchChanged.size());
    for (const qsizetype row : m_batchChanged)
        ids.push_back(m_logIds[size_t(row)]);
    // After the commit: were it lost, the rows would still be offered, and left alone as
    // changed since, since they no longer hold the run's new text.
    m_undoLog->markUndone(ids);
}

UndoRecord ChangeEngine::undoRecord()
{
    if (m_undoing)
        return m_undoLog ? UndoRecord::fromJournal(m_undoLog->path()) : UndoRecord();
    return m_journal ? UndoRecord::fromJournal(m_journal->path()) : UndoRecord();
}

namespace {

// The keys of the rows a query of UnchangedBatchRows' form lists, each as AppendKeyText makes it.
QSet<QString> KeysListed(DbConnection& connection, const QString& select, int keyCount, SqlDialect dialect)
{
    QSet<QString> keys;
    DbRowReader rows(connection, select);
    QList<bool> timestamps;
    for (int k = 0; k < keyCount; ++k)
        timestamps << (dialect == SqlDialect::SqlServer && rows.isTimestampColumn(k));
    QString key;
    while (rows.next()) {
        key.clear();
        for (int k = 0; k < keyCount; ++k) {
            QVariant value = rows.value(k);
            // In the form the piece keeps such a key in.
            if (timestamps[k] && value.typeId() == QMetaType::QString)
                value = value.toString().replace(10, 1, QLatin1Char('T'));
            AppendKeyText(key, value);
        }
        keys.insert(key);
    }
    return keys;
}

}  // namespace

void ChangeEngine::noteChangedRows(const Rows& rows)
{
    m_batchChanged.clear();
    if (m_keyColumns.isEmpty())
        return;
    // Rows whose new text the field cannot hold were left out of the UPDATE.
    const auto refused = [this](qsizetype row) {
        return !m_refusedOld.isEmpty() && m_refusedOld.contains(m_column.text(row).toString());
    };
    QString key;
    const auto keyOf = [&](qsizetype row) -> const QString& {
        key.clear();
        for (int k = 0; k < m_keys.columnCount(); ++k)
            AppendKeyText(key, m_keys.value(row, k));
        return key;
    };
    qsizetype expected = 0;
    for (const qsizetype row : rows)
        expected += !refused(row);
    const qint64 touched = m_updateBatch->rowsAffected();
    // The UPDATE's count says whether any row was left alone, not which: the rows of the batch
    // that do not hold their new text are read while the transaction still holds the others.
    QSet<QString> leftAlone;
    if (touched < 0 || touched < expected) {
        leftAlone = keysNotHoldingNewText();
        if (touched >= 0 && qsizetype(leftAlone.size()) < expected - touched) {
            // A row left alone holds its new text all the same: someone set it so meanwhile. The
            // batch is sent again, and the rows that no longer hold their old text are read before
            // its UPDATE; should the count differ again, the rows are as told apart as they can be.
            m_connection->rollback();
            m_connection->beginTransaction();
            m_clearBatch->execute();
            insertRows(rows);
            readRefused();
            const QSet<QString> changedMeanwhile =
                KeysListed(*m_connection, ChangedBatchRows(m_dialect, m_target.table, m_target.field, m_keyColumns),
                           int(m_keyColumns.size()), m_dialect);
            m_updateBatch->execute();
            qsizetype holdingOld = 0;
            for (const qsizetype row : rows)
                holdingOld += !refused(row) && !changedMeanwhile.contains(keyOf(row));
            leftAlone = m_updateBatch->rowsAffected() == holdingOld ? changedMeanwhile : keysNotHoldingNewText();
        }
    }
    for (const qsizetype row : rows) {
        if (refused(row) || (!leftAlone.isEmpty() && leftAlone.contains(keyOf(row))))
            continue;
        m_batchChanged.push_back(row);
    }
}

QSet<QString> ChangeEngine::keysNotHoldingNewText()
{
    return KeysListed(*m_connection, UnchangedBatchRows(m_dialect, m_target.table, m_target.field, m_keyColumns),
                      int(m_keyColumns.size()), m_dialect);
}
