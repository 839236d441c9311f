#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <vector>

// The rows of a change log, packed into one value per batch: for each row the rows a text found
// by value stands for, the old and the new text (UTF-8), and the key values each with its type
// (whole number, floating point, bytes, text, null), so that they come back exactly as read.
// One value per batch is written in a single step, where a row each would cost many.
class JournalRows {
public:
    struct Row {
        QVariantList keys;
        QString oldText;
        QString newText;
        qint64 rows = 1;
    };

    void clear();
    void append(const QVariant* keyValues, int keyCount, QStringView oldText, QStringView newText, qint64 rows);
    qsizetype count() const { return m_count; }
    const QByteArray& bytes() const { return m_bytes; }

    // The rows packed in `bytes`; an empty list when they are not such rows.
    static std::vector<Row> unpack(const QByteArray& bytes, int keyCount);

private:
    QByteArray m_bytes;
    qsizetype m_count = 0;
};
