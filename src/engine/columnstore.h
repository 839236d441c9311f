#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The column's old texts, held once: every character in one buffer, one end offset per row.
// A row whose value is null or not text is marked as such and is never rewritten.
class ColumnStore {
public:
    void appendText(QStringView text);
    void appendNotText();
    // Every row of another store, after this one's.
    void append(const ColumnStore& other);
    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isText(qsizetype row) const { return m_text[size_t(row)]; }
    QStringView text(qsizetype row) const;
    // Every row's text together, in UTF-16 code units.
    qsizetype characters() const { return m_chars.size(); }

private:
    QString m_chars;
    std::vector<qsizetype> m_ends;
    std::vector<bool> m_text;
};
