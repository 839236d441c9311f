/*
 * Packs change-log rows into one byte array and reads them back. Each row is its row count, the
 * old and new text, then each key value as a tag byte followed by its payload; unpack() walks the
 * same layout with Reader. Counts and lengths are written as 7-bit groups, low group first, with
 * the high bit set on every byte but the last, and fixed values as eight little-endian bytes.
 */
#include "journalrows.h"

#include <cstring>

namespace {

enum Tag : char { Null = 0, Integer = 1, Floating = 2, Bytes = 3, Text = 4 };

// 300 writes 0xAC then 0x02: its low seven bits, 44, with the continuation bit, then 2; zero
// writes a single 0 byte.
void AppendNumber(QByteArray& out, quint64 value)
{
    do {
        char byte = char(value & 0x7f);
        value >>= 7;
        if (value != 0)
            byte = char(byte | 0x80);
        out.append(byte);
    } while (value != 0);
}

// Byte order is set by the shifts, not by the host, so a log reads back alike on any machine.
void AppendFixed(QByteArray& out, quint64 value)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    out.append(bytes, 8);
}

// UTF-8, the smaller form; a text with a half of a surrogate pair on its own (which a server
// may hold) has no UTF-8 form and goes as UTF-16, so that it comes back as it was.
void AppendText(QByteArray& out, QStringView text)
{
    if (text.isValidUtf16()) {
        const QByteArray utf8 = text.toUtf8();
        // The length is doubled and its low bit names the form, 0 for UTF-8 and 1 for UTF-16:
        // "abc" writes 6, then its three bytes.
        AppendNumber(out, quint64(utf8.size()) << 1);
        out.append(utf8);
        return;
    }
    // The length here counts bytes, two per code unit, low byte first.
    const qsizetype bytes = text.size() * 2;
    AppendNumber(out, (quint64(bytes) << 1) | 1);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
}

// Reads back what the functions above wrote; fails (false) rather than read past the end.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_data(bytes.constData()), m_end(bytes.constData() + bytes.size()) {}

    bool atEnd() const { return m_data == m_end; }
    bool number(quint64& value)
    {
        value = 0;
        // At most ten bytes are read (shifts 0 to 63); more continuation bytes, or the end of the
        // data, fail.
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_data == m_end)
                return false;
            const auto byte = quint8(*m_data++);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    bool fixed(quint64& value)
    {
        if (m_end - m_data < 8)
            return false;
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |= quint64(quint8(m_data[i])) << (8 * i);
        m_data += 8;
        return true;
    }
    bool bytes(QByteArray& value)
    {
        quint64 size = 0;
        if (!number(size) || quint64(m_end - m_data) < size)
            return false;
        value = QByteArray(m_data, qsizetype(size));
        m_data += size;
        return true;
    }
    bool text(QString& value)
    {
        quint64 form = 0;
        if (!number(form))
            return false;
        const quint64 size = form >> 1;
        // Both forms give their size in bytes, checked against what is left before anything is
        // read.
        if (quint64(m_end - m_data) < size)
            return false;
        if (form & 1) {
            value.resize(qsizetype(size / 2));
            for (qsizetype i = 0; i < value.size(); ++i)
                value[i] = QChar(char16_t(quint8(m_data[2 * i]) | (quint8(m_data[2 * i + 1]) << 8)));
        } else {
            value = QString::fromUtf8(m_data, qsizetype(size));
        }
        m_data += size;
        return true;
    }
    bool tag(char& value)
    {
        if (m_data == m_end)
            return false;
        value = *m_data++;
        return true;
    }

private:
    const char* m_data;
    const char* m_end;
};

}  // namespace

void JournalRows::clear()
{
    m_bytes.clear();
    m_count = 0;
}

// keyValues must hold keyCount values, and the order written here (rows, old, new, keys) is the
// one unpack() reads.
void JournalRows::append(const QVariant* keyValues, int keyCount, QStringView oldText, QStringView newText, qint64 rows)
{
    AppendNumber(m_bytes, quint64(rows));
    AppendText(m_bytes, oldText);
    AppendText(m_bytes, newText);
    for (int k = 0; k < keyCount; ++k) {
        const QVariant& value = keyValues[k];
        // An invalid and a null value both come back as an invalid QVariant.
        if (!value.isValid() || value.isNull()) {
            m_bytes.append(Null);
            continue;
        }
        switch (value.typeId()) {
        // Int, UInt, LongLong and Bool all become Integer through toLongLong() and come back as
        // qlonglong: true comes back as 1.
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            m_bytes.append(Integer);
            AppendFixed(m_bytes, quint64(value.toLongLong()));
            break;
        case QMetaType::Double: {
            const double number = value.toDouble();
            quint64 bits = 0;
            // The double's bits are kept as they are, so NaN, infinities and negative zero come
            // back unchanged.
            std::memcpy(&bits, &number, sizeof bits);
            m_bytes.append(Floating);
            AppendFixed(m_bytes, bits);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
            m_bytes.append(Bytes);
            AppendNumber(m_bytes, quint64(bytes.size()));
            m_bytes.append(bytes);
            break;
        }
        case QMetaType::QString:
            m_bytes.append(Text);
            AppendText(m_bytes, *static_cast<const QString*>(value.constData()));
            break;
        default:
            // Any other type goes as its toString() text and comes back as a QString.
            m_bytes.append(Text);
            AppendText(m_bytes, value.toString());
            break;
        }
    }
    ++m_count;
}

// Nothing in the bytes records keyCount, so it must be the count the rows were packed with.
std::vector<JournalRows::Row> JournalRows::unpack(const QByteArray& bytes, int keyCount)
{
    std::vector<Row> rows;
    Reader in(bytes);
    while (!in.atEnd()) {
        Row row;
        quint64 count = 0;
        if (!in.number(count) || !in.text(row.oldText) || !in.text(row.newText))
            return {};
        row.rows = qint64(count);
        for (int k = 0; k < keyCount; ++k) {
            char tag = Null;
            quint64 number = 0;
            if (!in.tag(tag))
                return {};
            switch (tag) {
            case Null:
                row.keys << QVariant();
                break;
            case Integer:
                if (!in.fixed(number))
                    return {};
                row.keys << QVariant(qlonglong(number));
                break;
            case Floating: {
                if (!in.fixed(number))
                    return {};
                double value = 0;
                std::memcpy(&value, &number, sizeof value);
                row.keys << QVariant(value);
                break;
            }
            case Bytes: {
                QByteArray value;
                if (!in.bytes(value))
                    return {};
                row.keys << QVariant(value);
                break;
            }
            case Text: {
                QString value;
                if (!in.text(value))
                    return {};
                row.keys << QVariant(value);
                break;
            }
            default:
                return {};
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
