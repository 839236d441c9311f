#pragma once

#include "changeengine.h"
#include "columnstore.h"
#include "connectionstring.h"
#include "keystore.h"

#include <QStringList>
#include <QStringView>

#include <vector>

// The rows one change run set to their new text, each found by its key, with the old text it
// held: what "Undo Last Change" puts back. The new text is the run's case rule of the old.
// Made on the run's thread, then kept on the window's side while the program runs.
class UndoRecord {
public:
    // No run: nothing to undo.
    UndoRecord() = default;
    UndoRecord(ConnectionDetails details, ChangeTarget target, QStringList keyColumns);

    // False for the record of no run.
    bool hasRun() const { return m_hasRun; }
    // A table without a key: its rows were found by value and none is in the record.
    bool foundByKey() const { return !m_keyColumns.isEmpty(); }
    const ConnectionDetails& details() const { return m_details; }
    const ChangeTarget& target() const { return m_target; }
    const QStringList& keyColumns() const { return m_keyColumns; }

    qsizetype size() const { return m_oldTexts.size(); }
    bool isEmpty() const { return size() == 0; }
    // One value per key column, in the order of keyColumns().
    void append(const QVariantList& keyValues, QStringView oldText);
    // The value, valid until the next call.
    const QVariant& keyValue(qsizetype row, int column) const;
    QStringView oldText(qsizetype row) const { return m_oldTexts.text(row); }
    QString newText(qsizetype row) const;

    // Rows the run changed by value although the table has a key (a key column held a null):
    // not in the record, so an undo leaves them as the run set them.
    qsizetype changedByValue = 0;

    // The same record without the given rows (indices into this record, in any order).
    UndoRecord without(std::vector<qsizetype> rows) const;

private:
    bool m_hasRun = false;
    ConnectionDetails m_details;
    ChangeTarget m_target;
    CaseRule m_rule{CaseMode::Upper};
    QStringList m_keyColumns;
    mutable KeyStore m_keys;
    ColumnStore m_oldTexts;
};
