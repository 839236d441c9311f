/*
 * Holds a piece's key values per column. Each column starts as integers with null flags and turns
 * into variants for good at its first value of another type. setColumnCount must size the store
 * before append, and value() and at() read either form back.
 */
#include "keystore.h"

void KeyStore::setColumnCount(int columns)
{
    // Resets every column to the integer form and drops all held values.
    m_columns.assign(size_t(columns), Column());
    m_current.assign(size_t(columns), QVariant());
}

void KeyStore::widen(Column& column)
{
    // Copies the integers into variants in row order, and a null flag becomes an invalid variant.
    column.values.reserve(column.numbers.size());
    for (size_t i = 0; i < column.numbers.size(); ++i)
        column.values.push_back(column.nulls[i] ? QVariant() : QVariant(qlonglong(column.numbers[i])));
    column.numbers = {};
    column.nulls = {};
    column.integers = false;
}

void KeyStore::append(int index, QVariant value)
{
    Column& column = m_columns[size_t(index)];
    const bool null = !value.isValid() || value.isNull();
    // A UInt widens too, while a null of any type stays in integer form.
    if (column.integers && !null && value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        widen(column);
    if (column.integers) {
        column.numbers.push_back(null ? 0 : value.toLongLong());
        column.nulls.push_back(null);
    } else {
        column.values.push_back(std::move(value));
    }
}

bool KeyStore::isNull(qsizetype row, int index) const
{
    const Column& column = m_columns[size_t(index)];
    if (column.integers)
        return column.nulls[size_t(row)];
    const QVariant& value = column.values[size_t(row)];
    return !value.isValid() || value.isNull();
}

const QVariant& KeyStore::value(qsizetype row, int index)
{
    Column& column = m_columns[size_t(index)];
    if (!column.integers)
        return column.values[size_t(row)];
    // An integer column has no variant to point at, so one is built in the column's slot, and the
    // next value() call for that column replaces it.
    QVariant& current = m_current[size_t(index)];
    current = column.nulls[size_t(row)] ? QVariant() : QVariant(qlonglong(column.numbers[size_t(row)]));
    return current;
}

bool KeyStore::holdsOnlyNumbersAndTexts(int index) const
{
    const Column& column = m_columns[size_t(index)];
    if (column.integers)
        return true;
    for (const QVariant& value : column.values) {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::QString:
            break;
        default:
            if (value.isValid() && !value.isNull())
                return false;
        }
    }
    return true;
}

QVariant KeyStore::at(qsizetype row, int index) const
{
    const Column& column = m_columns[size_t(index)];
    if (!column.integers)
        return column.values[size_t(row)];
    return column.nulls[size_t(row)] ? QVariant() : QVariant(qlonglong(column.numbers[size_t(row)]));
}
