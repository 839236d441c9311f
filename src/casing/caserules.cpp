#include "caserules.h"

namespace {

enum class Direction { Up, Down };

char32_t mapped(char32_t ucs4, Direction direction)
{
    return direction == Direction::Up ? QChar::toUpper(ucs4) : QChar::toLower(ucs4);
}

// Maps the character that starts at `index` in place and returns how many code units it spans.
// A valid surrogate pair is one character; a lone surrogate is left as it is. A mapping that
// would move a character into or out of the supplementary planes is not applied, because it
// would change the length of the text.
qsizetype mapCharacterAt(QChar* units, qsizetype length, qsizetype index, Direction direction)
{
    const char16_t unit = units[index].unicode();
    if (unit < 0x80) {  // the common case, without a look-up
        const bool changes = direction == Direction::Up ? (unit >= u'a' && unit <= u'z') : (unit >= u'A' && unit <= u'Z');
        if (changes)
            units[index] = QChar(char16_t(unit ^ 0x20));
        return 1;
    }
    if (QChar::isHighSurrogate(unit) && index + 1 < length && units[index + 1].isLowSurrogate()) {
        const char32_t result =
            mapped(QChar::surrogateToUcs4(unit, units[index + 1].unicode()), direction);
        if (QChar::requiresSurrogates(result)) {
            units[index] = QChar(QChar::highSurrogate(result));
            units[index + 1] = QChar(QChar::lowSurrogate(result));
        }
        return 2;
    }
    if (QChar::isSurrogate(unit))
        return 1;
    const char32_t result = mapped(unit, direction);
    if (!QChar::requiresSurrogates(result))
        units[index] = QChar(char16_t(result));
    return 1;
}

void mapRange(QString& text, qsizetype from, Direction direction)
{
    QChar* units = text.data();
    const qsizetype length = text.size();
    for (qsizetype index = from; index < length;)
        index += mapCharacterAt(units, length, index, direction);
}

QString mapAll(const QString& text, Direction direction)
{
    QString result = text;
    if (!result.isEmpty())
        mapRange(result, 0, direction);
    return result;
}

bool isStoredSeparator(char16_t unit)
{
    return unit == u'\0' || (unit >= u'\t' && unit <= u'\r') || unit == u' ';
}

bool isPreviewSeparator(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r';
}

QString capitaliseWords(const QString& text, bool (*isSeparator)(char16_t))
{
    QString result = LowerCase(text);
    if (result.isEmpty())
        return result;
    QChar* units = result.data();
    const qsizetype length = result.size();
    bool capitaliseNext = true;
    for (qsizetype index = 0; index < length;) {
        // Separators have no case, so testing the unit before mapping it gives the same answer.
        const char16_t unit = units[index].unicode();
        qsizetype span = 1;
        if (capitaliseNext)
            span = mapCharacterAt(units, length, index, Direction::Up);
        else if (QChar::isHighSurrogate(unit) && index + 1 < length
                 && units[index + 1].isLowSurrogate())
            span = 2;
        capitaliseNext = span == 1 && isSeparator(unit);
        index += span;
    }
    return result;
}

} // namespace

QString UpperCase(const QString& text)
{
    return mapAll(text, Direction::Up);
}

QString LowerCase(const QString& text)
{
    return mapAll(text, Direction::Down);
}

QString ProperCase(const QString& text)
{
    return capitaliseWords(text, isStoredSeparator);
}

QString PreviewProperCase(const QString& text)
{
    return capitaliseWords(text, isPreviewSeparator);
}

QString SentenceCase(const QString& text)
{
    QString result = text;
    if (result.isEmpty())
        return result;
    // The first character is upper-cased from the original, not from its lower-case form:
    // the two differ for letters such as U+03F4 whose round trip is not the identity.
    const qsizetype first = mapCharacterAt(result.data(), result.size(), 0, Direction::Up);
    mapRange(result, first, Direction::Down);
    return result;
}

QString ApplyStoredRule(CaseMode mode, const QString& text)
{
    switch (mode) {
    case CaseMode::Upper:
        return UpperCase(text);
    case CaseMode::Lower:
        return LowerCase(text);
    case CaseMode::Proper:
        return ProperCase(text);
    case CaseMode::Sentence:
        return SentenceCase(text);
    }
    return text;
}
