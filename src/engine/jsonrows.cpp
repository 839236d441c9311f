/*
 * Writes a flat JSON array value by value, putting '[' before the first value and ',' before each
 * later one, and closes it with ']' only when text() is asked for. carries() admits texts of at
 * most 4000 UTF-16 code units with no control character, quote or backslash, which can then go
 * between quotes unescaped.
 */
#include "jsonrows.h"

bool JsonRows::carries(QStringView text)
{
    if (text.size() > kLongestText)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\')
            return false;
    }
    return true;
}

bool JsonRows::carriesValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return true;
    case QMetaType::QString:
        return carries(QStringView(*static_cast<const QString*>(value.constData())));
    default:
        return false;  // null, bytes, floating point
    }
}

void JsonRows::clear()
{
    m_text.clear();
    m_rows = 0;
    m_closed = false;
}

void JsonRows::beginRow()
{
    // text() closed the array earlier; chopping its ']' lets a new row continue the same array.
    if (m_closed) {
        m_text.chop(1);
        m_closed = false;
    }
}

void JsonRows::endRow()
{
    ++m_rows;
}

void JsonRows::separate()
{
    m_text += m_text.isEmpty() ? QLatin1Char('[') : QLatin1Char(',');
}

void JsonRows::addValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        addText(*static_cast<const QString*>(value.constData()));
        return;
    }
    separate();
    m_text += QString::number(value.toLongLong());
}

void JsonRows::addText(QStringView text)
{
    separate();
    m_text += QLatin1Char('"');
    m_text += text;
    m_text += QLatin1Char('"');
}

const QString& JsonRows::text()
{
    if (!m_closed) {
        // An empty batch closes as [].
        if (m_text.isEmpty())
            m_text = QStringLiteral("[");
        m_text += QLatin1Char(']');
        m_closed = true;
    }
    return m_text;
}
