#include "columnstore.h"

QStringView ColumnStore::text(qsizetype row) const
{
    const qsizetype begin = row == 0 ? 0 : m_ends[size_t(row - 1)];
    return QStringView(m_chars).mid(begin, m_ends[size_t(row)] - begin);
}

void ColumnStore::appendText(QStringView text)
{
    m_chars += text;
    m_ends.push_back(m_chars.size());
    m_text.push_back(true);
}

void ColumnStore::appendNotText()
{
    m_ends.push_back(m_chars.size());
    m_text.push_back(false);
}
