#pragma once

#include <QByteArray>
#include <QString>

// A text of the LOGIN7 record whose offset and length (in UTF-16 units) stand at `slot`
// (40 user name, 44 password, 52 server name, 68 database); the password's bytes are
// scrambled by a nibble swap and XOR 0xA5.
inline QString LoginText(const QByteArray& body, int slot, bool scrambled = false)
{
    if (body.size() < slot + 4)
        return QStringLiteral("<short record>");
    const int offset = quint8(body.at(slot)) | (quint8(body.at(slot + 1)) << 8);
    const int units = quint8(body.at(slot + 2)) | (quint8(body.at(slot + 3)) << 8);
    QByteArray bytes = body.mid(offset, units * 2);
    if (scrambled) {
        for (char& byte : bytes) {
            const quint8 plain = quint8(byte) ^ 0xA5;
            byte = char(quint8((plain << 4) | (plain >> 4)));
        }
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}
