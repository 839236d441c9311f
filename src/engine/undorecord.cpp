#include "undorecord.h"


#include <algorithm>

UndoRecord::UndoRecord(ConnectionDetails details, ChangeTarget target, QStringList keyColumns)
    : m_hasRun(true)
    , m_details(std::move(details))
    , m_target(std::move(target))
    , m_rule(m_target.rule())
    , m_keyColumns(std::move(keyColumns))
{
    m_keys.setColumnCount(int(m_keyColumns.size()));
}

void UndoRecord::append(const QVariantList& keyValues, QStringView oldText)
{
    for (int k = 0; k < m_keys.columnCount(); ++k)
        m_keys.append(k, keyValues.value(k));
    m_oldTexts.appendText(oldText);
}

const QVariant& UndoRecord::keyValue(qsizetype row, int column) const
{
    return m_keys.value(row, column);
}

QString UndoRecord::newText(qsizetype row) const
{
    return m_rule.apply(oldText(row).toString());
}

UndoRecord UndoRecord::without(std::vector<qsizetype> rows) const
{
    std::sort(rows.begin(), rows.end());
    UndoRecord rest(m_details, m_target, m_keyColumns);
    rest.m_hasRun = m_hasRun;
    rest.changedByValue = changedByValue;
    auto left = rows.cbegin();
    QVariantList keyValues;
    for (qsizetype row = 0; row < size(); ++row) {
        while (left != rows.cend() && *left < row)
            ++left;
        if (left != rows.cend() && *left == row)
            continue;
        keyValues.clear();
        for (int k = 0; k < m_keys.columnCount(); ++k)
            keyValues << keyValue(row, k);
        rest.append(keyValues, oldText(row));
    }
    return rest;
}
