/*
 * Keeps every row's text in one QString with a running end offset per row, so a row spans from the
 * previous row's end to its own; a not-text row repeats the previous end and reads as empty.
 */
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

void ColumnStore::append(const ColumnStore& other)
{
    const qsizetype offset = m_chars.size();
    m_chars += other.m_chars;
    m_ends.reserve(m_ends.size() + other.m_ends.size());
    for (const qsizetype end : other.m_ends)
        m_ends.push_back(offset + end);
    m_text.insert(m_text.end(), other.m_text.begin(), other.m_text.end());
}

void ColumnStore::appendNotText()
{
    m_ends.push_back(m_chars.size());
    m_text.push_back(false);
}
