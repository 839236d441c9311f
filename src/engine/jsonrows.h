#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

// A batch of temporary rows as one flat JSON array, [key..., old, new, key..., old, new, ...],
// sent as a single text that the server takes apart itself: one round trip and one statement
// for thousands of rows, where bound values would take one statement per few hundred. The
// server puts each row together again from the positions (Babelfish takes a flat array apart
// about twice as fast as an array of arrays).
//
// Only values that every engine reads back exactly travel this way: whole numbers, and texts of
// at most 4,000 characters that need no escape in JSON. Babelfish hands escapes (\" \\ \t) back
// unresolved and cuts longer texts short; a row with any other value is sent bound instead.
class JsonRows {
public:
    static constexpr qsizetype kLongestText = 4000;
    static bool carries(QStringView text);
    static bool carriesValue(const QVariant& value);

    void clear();
    void beginRow();
    // The value must be one that carriesValue() accepts.
    void addValue(const QVariant& value);
    void addText(QStringView text);
    void endRow();

    qsizetype rows() const { return m_rows; }
    // Characters written so far.
    qsizetype size() const { return m_text.size(); }
    // The array so far, closed.
    const QString& text();

private:
    void separate();

    QString m_text;
    qsizetype m_rows = 0;
    bool m_closed = false;
};
