#pragma once

#include <QVariant>

#include <vector>

// The key values of every row, held once: a whole-number key column as plain integers (the
// common case, and a tenth of the memory), any other column as the values themselves.
class KeyStore {
public:
    void setColumnCount(int columns);
    int columnCount() const { return int(m_columns.size()); }
    // Values are appended row after row, one per key column.
    void append(int column, QVariant value);
    bool isNull(qsizetype row, int column) const;
    // Whether every value of the column is a whole number, a text or null.
    bool holdsOnlyNumbersAndTexts(int column) const;
    // The value, in a variant that stays where it is until the store changes (a bound text
    // may point into it).
    const QVariant& value(qsizetype row, int column);
    // The value on its own: safe from another thread while the store does not change.
    QVariant at(qsizetype row, int column) const;

private:
    struct Column {
        bool integers = true;
        std::vector<qint64> numbers;
        std::vector<bool> nulls;
        std::vector<QVariant> values;
    };
    void widen(Column& column);

    std::vector<Column> m_columns;
    std::vector<QVariant> m_current;  // per column, the last value handed out
};
