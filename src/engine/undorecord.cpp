/*
 * Builds an undo record from a change log on disk. The header and the count of rows to undo are
 * read at once, and the rows themselves are read all together only at first access.
 */
#include "undorecord.h"

UndoRecord UndoRecord::fromJournal(const QString& path)
{
    UndoRecord record;
    try {
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(path);
        record.m_header = journal->header();
        record.m_size = qsizetype(journal->rowsToUndo());
        record.changedByValue = qsizetype(record.m_header.changedByValue);
        record.m_path = path;
    } catch (const JournalError&) {
        return UndoRecord();
    }
    return record;
}

UndoRecord UndoRecord::lastChange(const QString& folder)
{
    QString path;
    const std::optional<JournalHeader> newest = ChangeJournal::newest(folder, &path);
    // A missing or superseded newest log means there is nothing to undo.
    if (!newest || newest->superseded)
        return UndoRecord();
    return fromJournal(path);
}

ConnectionDetails UndoRecord::details() const
{
    ConnectionDetails details;
    details.server = m_header.server;
    details.port = m_header.port;
    details.database = m_header.database;
    details.localConnection = m_header.localConnection;
    return details;
}

ChangeTarget UndoRecord::target() const
{
    ChangeTarget target;
    target.table = m_header.table;
    target.field = m_header.field;
    target.mode = m_header.mode;
    target.options = m_header.options;
    return target;
}

const ChangeJournal::Row& UndoRecord::row(qsizetype index) const
{
    // The rows are loaded once and kept. A failure to open the log here is not caught, so it
    // reaches the caller of keyValue, oldText or newText.
    if (!m_rows) {
        m_rows = std::make_shared<std::vector<ChangeJournal::Row>>();
        const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(m_path);
        *m_rows = journal->rowsAfter(0, std::numeric_limits<qsizetype>::max(), true);
    }
    // at() throws for an index past the rows read.
    return m_rows->at(size_t(index));
}

const QVariant& UndoRecord::keyValue(qsizetype index, int column) const
{
    return row(index).keys.at(column);
}

QStringView UndoRecord::oldText(qsizetype index) const
{
    return row(index).oldText;
}

QStringView UndoRecord::newText(qsizetype index) const
{
    return row(index).newText;
}
