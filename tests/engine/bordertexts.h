#pragma once

#include <QList>
#include <QString>

// Texts on either side of what a batch's JSON text carries, each with its upper case: texts JSON
// must escape or would carry wrongly, and texts around the longest one sent in it (4,000 UTF-16
// units, so a pair of them may straddle the border).
struct BorderText {
    const char* name;
    QString text;
    QString upper;
};

inline QList<BorderText> BorderTexts()
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600: two UTF-16 units, no case
    return {
        {"quotes and backslashes", "a \"b\" \\c\\ \\\"", "A \"B\" \\C\\ \\\""},
        {"quote that would end a JSON text", "x\",\"y", "X\",\"Y"},
        {"escapes JSON would resolve", "a\\u0062\\n\\\\", "A\\U0062\\N\\\\"},
        {"control characters", QString("x\ty\r\nz") + QChar(1) + QChar(0x1f) + "end",
         QString("X\tY\r\nZ") + QChar(1) + QChar(0x1f) + "END"},
        {"delete, line and paragraph separators",
         QString("one") + QChar(0x7f) + "two" + QChar(0x2028) + "three" + QChar(0x2029),
         QString("ONE") + QChar(0x7f) + "TWO" + QChar(0x2028) + "THREE" + QChar(0x2029)},
        {"outside the basic plane", "smile " + pair + " ok", "SMILE " + pair + " OK"},
        {"letters outside the basic plane", QString::fromUtf8("\xF0\x90\x90\xB7\xF0\x90\x90\xB2 x"),
         QString::fromUtf8("\xF0\x90\x90\x8F\xF0\x90\x90\x8A X")},
        {"punctuation JSON carries as it is", QString("[a],{b}:c, o'neil / caf\u00e9 \u00a0 ~"),
         QString("[A],{B}:C, O'NEIL / CAF\u00c9 \u00a0 ~")},
        {"json-looking text", "[1,\"x\"],{\"k\":null}", "[1,\"X\"],{\"K\":NULL}"},
        {"4000 units", QString("ab").repeated(2000), QString("AB").repeated(2000)},
        {"4001 units", QString("ab").repeated(2000) + "c", QString("AB").repeated(2000) + "C"},
        {"4000 units ending in a pair", QString("a").repeated(3998) + pair, QString("A").repeated(3998) + pair},
        {"4001 units ending in a pair", QString("a").repeated(3999) + pair, QString("A").repeated(3999) + pair},
        {"4000 units ending in a quote", QString("a").repeated(3999) + "\"", QString("A").repeated(3999) + "\""},
    };
}
