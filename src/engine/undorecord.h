#pragma once

#include "changeengine.h"
#include "changejournal.h"
#include "connectionstring.h"

#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

// What "Undo Last Change" puts back: the change log of one run, with the rows it set to their
// new text, each found by its key, and the old text each held. Lives on the disk, so that it
// outlasts the program; the record itself holds only what the log says about its run.
class UndoRecord {
public:
    // No run: nothing to undo.
    UndoRecord() = default;
    // The change log at `path`; the record of no run when it cannot be read.
    static UndoRecord fromJournal(const QString& path);
    // The last change: the newest log in the folder, unless a later run has superseded it.
    static UndoRecord lastChange(const QString& folder = ChangeJournalFolder());

    // False for the record of no run.
    bool hasRun() const { return !m_path.isEmpty(); }
    // A table without a key: its rows were found by value and none can be put back.
    bool foundByKey() const { return !m_header.keyColumns.isEmpty(); }
    // The run's server, port, database and kind of connection; never a user name or password.
    ConnectionDetails details() const;
    ChangeTarget target() const;
    const QStringList& keyColumns() const { return m_header.keyColumns; }
    const QString& journalPath() const { return m_path; }
    const JournalHeader& header() const { return m_header; }

    // The rows still to put back; none where the rows were found by value.
    qsizetype size() const { return foundByKey() ? m_size : 0; }
    bool isEmpty() const { return size() == 0; }

    // A row still to put back, by its place among them (0-based). Reads every such row into
    // memory on first use: meant for a small record.
    const QVariant& keyValue(qsizetype row, int column) const;
    QStringView oldText(qsizetype row) const;
    QStringView newText(qsizetype row) const;

    // Rows the run changed by value although the table has a key (a key column held a null):
    // not in the record, so an undo leaves them as the run set them.
    qsizetype changedByValue = 0;

private:
    const ChangeJournal::Row& row(qsizetype index) const;

    QString m_path;
    JournalHeader m_header;
    qsizetype m_size = 0;
    mutable std::shared_ptr<std::vector<ChangeJournal::Row>> m_rows;
};
