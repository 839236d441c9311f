// The change engine's record of what a run changed, and the undo run that puts it back.

#include "changeengine.h"

#include "rowreader.h"
#include "undorecord.h"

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
    m_keyColumns = record.keyColumns();
    const int keyCount = int(m_keyColumns.size());
    m_keys.setColumnCount(keyCount);
    m_column = ColumnStore();
    m_undoTexts = ColumnStore();
    for (qsizetype row = 0; row < record.size(); ++row) {
        m_column.appendText(record.newText(row));
        m_undoTexts.appendText(record.oldText(row));
        for (int k = 0; k < keyCount; ++k)
            m_keys.append(k, record.keyValue(row, k));
    }
    // The old texts came out of this field, so they fit it.
    m_textColumn = true;
    m_storage = FieldStorage();
    m_undoing = true;
}

UndoRecord ChangeEngine::undoRecord()
{
    UndoRecord record(m_details, m_target, m_keyColumns);
    QVariantList keyValues;
    for (const qsizetype row : m_changedRows) {
        keyValues.clear();
        for (int k = 0; k < m_keys.columnCount(); ++k)
            keyValues << m_keys.value(row, k);
        record.append(keyValues, m_column.text(row));
    }
    record.changedByValue = m_counts.changed - qsizetype(m_changedRows.size());
    return record;
}

void ChangeEngine::noteChangedRows(const Rows& rows)
{
    m_batchChanged.clear();
    if (m_keyColumns.isEmpty())
        return;
    // Rows whose new text the field cannot hold were left out of the UPDATE.
    const auto refused = [this](qsizetype row) {
        return !m_refusedOld.isEmpty() && m_refusedOld.contains(m_column.text(row).toString());
    };
    qsizetype expected = 0;
    for (const qsizetype row : rows)
        expected += !refused(row);
    const qint64 touched = m_updateBatch->rowsAffected();
    // The UPDATE's count says whether any row was left alone, not which: the rows of the batch
    // that do not hold their new text are read while the transaction still holds the others.
    QSet<QString> leftAlone;
    if (touched < 0 || touched < expected)
        leftAlone = keysNotHoldingNewText();
    QString key;
    for (const qsizetype row : rows) {
        if (refused(row))
            continue;
        if (!leftAlone.isEmpty()) {
            key.clear();
            for (int k = 0; k < m_keys.columnCount(); ++k)
                AppendKeyText(key, m_keys.value(row, k));
            if (leftAlone.contains(key))
                continue;
        }
        m_batchChanged.push_back(row);
    }
}

QSet<QString> ChangeEngine::keysNotHoldingNewText()
{
    QSet<QString> keys;
    DbRowReader rows(*m_connection, UnchangedBatchRows(m_dialect, m_target.table, m_target.field, m_keyColumns));
    const int keyCount = int(m_keyColumns.size());
    QList<bool> timestamps;
    for (int k = 0; k < keyCount; ++k)
        timestamps << (m_dialect == SqlDialect::SqlServer && rows.isTimestampColumn(k));
    QString key;
    while (rows.next()) {
        key.clear();
        for (int k = 0; k < keyCount; ++k) {
            QVariant value = rows.value(k);
            // In the form readColumn keeps such a key in.
            if (timestamps[k] && value.typeId() == QMetaType::QString)
                value = value.toString().replace(10, 1, QLatin1Char('T'));
            AppendKeyText(key, value);
        }
        keys.insert(key);
    }
    return keys;
}
