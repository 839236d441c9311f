// Smart capitals, the value as a whole: lowering it, splitting it into tokens and words, and
// the rules that write a whole token (web addresses, abbreviations, initials, P&G).

#include "smartvalue.h"

namespace smartcase {

namespace {

constexpr char16_t smallSigma = 0x03C3;
constexpr char16_t finalSigma = 0x03C2;

bool isTurkishOnly(char16_t unit)
{
    switch (unit) {
    case 0x011E: case 0x011F: // Ğ ğ
    case 0x0130: case 0x0131: // İ ı
    case 0x015E: case 0x015F: // Ş ş
        return true;
    default:
        return false;
    }
}

bool isSeparator(char16_t unit)
{
    return unit == u' ' || unit == u'\0' || (unit >= u'\t' && unit <= u'\r') || (unit > 0x7F && QChar::isSpace(unit));
}

bool isLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029;
}

bool isLetterCode(char32_t code)
{
    return code < 128 ? (code | 0x20) - U'a' < 26u : QChar::isLetter(code);
}

} // namespace

char32_t CodePointAt(QStringView text, qsizetype index, qsizetype* span)
{
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        *span = 2;
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    }
    *span = 1;
    return unit;
}

bool IsWordCharacter(char32_t code)
{
    if (code < 128)
        return (code | 0x20) - U'a' < 26u || code - U'0' < 10u;
    if (QChar::isSurrogate(code))
        return false;
    return QChar::isLetterOrNumber(code) || QChar::isMark(code);
}

bool IsApostrophe(char16_t unit)
{
    return unit == u'\'' || unit == 0x2019 || unit == 0x02BC;
}

Value::Value(const QString& text, bool sentenceCase) : m_text(text), m_out(text), m_sentence(sentenceCase)
{
    bool upper = false;
    bool lower = false;
    for (qsizetype index = 0, span = 1; index < text.size(); index += span) {
        const char32_t code = CodePointAt(text, index, &span);
        upper = upper || QChar::isUpper(code);
        lower = lower || QChar::isLower(code);
        m_turkish = m_turkish || isTurkishOnly(char16_t(code));
    }
    m_mixed = upper && lower;
    lowerAll();
    split();
}

void Value::lowerAll()
{
    QChar* out = m_out.data();
    bool sigma = false;
    for (qsizetype index = 0, span = 1; index < m_text.size(); index += span) {
        const char32_t code = CodePointAt(m_text, index, &span);
        // Qt leaves İ as it is; its one-letter small form is i.
        const char32_t lowered = (m_turkish && code == U'I') ? U'\x131' : code == U'\x130' ? U'i' : QChar::toLower(code);
        if (lowered == code)
            continue;
        if (span == 1 && !QChar::requiresSurrogates(lowered)) {
            out[index] = QChar(char16_t(lowered));
            sigma = sigma || lowered == smallSigma;
        } else if (span == 2 && QChar::requiresSurrogates(lowered)) {
            out[index] = QChar(QChar::highSurrogate(lowered));
            out[index + 1] = QChar(QChar::lowSurrogate(lowered));
        }
    }
    if (sigma)
        markFinalSigmas();
}

// Greek writes a small sigma that ends a word as ς.
void Value::markFinalSigmas()
{
    QChar* out = m_out.data();
    const qsizetype size = m_out.size();
    for (qsizetype index = 1; index < size; ++index) {
        if (out[index].unicode() != smallSigma || !isLetterCode(out[index - 1].unicode()))
            continue;
        qsizetype span = 1;
        if (index + 1 == size || !IsWordCharacter(CodePointAt(m_out, index + 1, &span)))
            out[index] = QChar(finalSigma);
    }
}

void Value::upperAt(qsizetype index)
{
    qsizetype span = 1;
    const char32_t code = CodePointAt(m_text, index, &span);
    const char32_t upper = (m_turkish && code == U'i') ? U'\x130' : QChar::toUpper(code);
    QChar* out = m_out.data();
    if (span == 1 && !QChar::requiresSurrogates(upper)) {
        out[index] = QChar(char16_t(upper));
    } else if (span == 2 && QChar::requiresSurrogates(upper)) {
        out[index] = QChar(QChar::highSurrogate(upper));
        out[index + 1] = QChar(QChar::lowSurrogate(upper));
    }
}

void Value::upperRange(qsizetype begin, qsizetype end)
{
    for (qsizetype index = begin; index < end; ++index) {
        if (!m_text.at(index).isLowSurrogate())
            upperAt(index);
    }
}

void Value::restoreRange(qsizetype begin, qsizetype end)
{
    for (qsizetype index = begin; index < end; ++index)
        m_out[index] = m_text.at(index);
}

// Writes the form's letter case onto the text; a form of another length is not applied.
void Value::writeForm(qsizetype begin, QStringView form)
{
    if (begin + form.size() > m_text.size())
        return;
    for (qsizetype offset = 0; offset < form.size(); ++offset) {
        const QChar wanted = form[offset];
        const QChar had = m_text.at(begin + offset);
        if (wanted != had && wanted.toLower() == had.toLower())
            m_out[begin + offset] = wanted;
        else if (wanted == had)
            m_out[begin + offset] = had;
    }
}

void Value::split()
{
    bool titleStart = true;
    bool sentenceStart = true;
    const qsizetype size = m_text.size();
    for (qsizetype index = 0; index < size;) {
        const char16_t unit = m_text.at(index).unicode();
        if (isSeparator(unit)) {
            if (isLineBreak(unit))
                titleStart = sentenceStart = true;
            ++index;
            continue;
        }
        qsizetype end = index + 1;
        while (end < size && !isSeparator(m_text.at(end).unicode()))
            ++end;
        splitToken(index, end, titleStart, sentenceStart, titleStart, sentenceStart);
        index = end;
    }
}

// Web and e-mail addresses and file names are written in small letters.
bool Value::writtenSmallAsAddress(qsizetype begin, qsizetype end) const
{
    const QStringView core = lowered(begin, end);
    const qsizetype at = core.indexOf(u'@');
    if (at > 0 && core.indexOf(u'.', at) > at + 1)
        return true;
    if (core.startsWith(u"www.") || core.contains(u"://"))
        return true;
    const qsizetype dot = core.lastIndexOf(u'.');
    if (dot <= 0 || dot + 1 >= core.size())
        return false;
    const QStringView suffix = core.mid(dot + 1);
    for (QChar unit : suffix) {
        if (!IsWordCharacter(unit.unicode()))
            return false;
    }
    return WordLexicon::instance().kindsOf(suffix) & WebSuffix;
}

void Value::splitToken(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart,
                       bool& nextTitleStart, bool& nextSentenceStart)
{
    qsizetype coreBegin = begin;
    qsizetype span = 1;
    while (coreBegin < end && !IsWordCharacter(CodePointAt(m_text, coreBegin, &span)))
        coreBegin += span;
    qsizetype coreEnd = end;
    while (coreEnd > coreBegin) {
        const qsizetype last = QChar::isLowSurrogate(m_text.at(coreEnd - 1).unicode()) && coreEnd - 2 >= coreBegin ? coreEnd - 2 : coreEnd - 1;
        if (IsWordCharacter(CodePointAt(m_text, last, &span)))
            break;
        coreEnd = last;
    }

    const auto stopsAfter = [&](qsizetype from) {
        for (qsizetype index = from; index < end; ++index) {
            const char16_t unit = m_text.at(index).unicode();
            if (unit == u'.' || unit == u'!' || unit == u'?' || unit == 0x2026)
                return true;
        }
        return false;
    };
    bool colon = false;
    bool closes = false;
    const qsizetype trailingFrom = coreBegin < coreEnd ? coreEnd : begin;
    const bool stop = stopsAfter(trailingFrom);
    for (qsizetype index = trailingFrom; index < end; ++index) {
        const char16_t unit = m_text.at(index).unicode();
        colon = colon || unit == u':';
        closes = closes || unit == u',' || unit == u';' || unit == u')';
    }
    const bool periodAfter = coreEnd < end && m_text.at(coreEnd) == u'.';
    if (coreBegin == coreEnd) {
        // Punctuation standing alone passes the starts on.
        nextTitleStart = titleStart || stop || colon;
        nextSentenceStart = sentenceStart || stop;
        return;
    }

    bool innerDot = false;
    bool innerAmpersand = false;
    bool innerAt = false;
    bool innerColon = false;
    for (qsizetype index = coreBegin; index < coreEnd; ++index) {
        const char16_t unit = m_text.at(index).unicode();
        innerDot = innerDot || unit == u'.';
        innerAmpersand = innerAmpersand || unit == u'&';
        innerAt = innerAt || unit == u'@';
        innerColon = innerColon || unit == u':';
    }

    const qsizetype first = words.size();
    const WordLexicon& lexicon = WordLexicon::instance();
    const bool address = (innerDot || innerAt || innerColon) && writtenSmallAsAddress(coreBegin, coreEnd);
    if (address) {
        Word word;
        word.begin = coreBegin;
        word.end = word.stemEnd = coreEnd;
        word.decided = true;
        words.append(word);
    } else {
        for (qsizetype index = coreBegin; index < coreEnd;) {
            Word word;
            word.begin = index;
            word.joiner = index == coreBegin ? 0 : m_text.at(index - 1).unicode();
            qsizetype lastApostrophe = -1;
            while (index < coreEnd) {
                const char32_t code = CodePointAt(m_text, index, &span);
                if (IsWordCharacter(code)) {
                    word.hasDigit = word.hasDigit || QChar::isDigit(code);
                    index += span;
                } else if (IsApostrophe(m_text.at(index).unicode()) && index + 1 < coreEnd
                           && IsWordCharacter(CodePointAt(m_text, index + 1, &span))) {
                    if (word.apostrophe < 0)
                        word.apostrophe = index;
                    lastApostrophe = index;
                    ++index;
                } else {
                    break;
                }
            }
            word.end = word.stemEnd = index;
            word.digitFirst = QChar::isDigit(CodePointAt(m_text, word.begin, &span));
            if (word.hasDigit) {
                word.allDigits = word.digitFirst;
                for (qsizetype at = word.begin; at < word.end && word.allDigits; ++at)
                    word.allDigits = m_text.at(at).isDigit();
            } else {
                if (lastApostrophe >= 0 && (lexicon.kindsOf(lowered(lastApostrophe + 1, word.end)) & Contraction)) {
                    word.stemEnd = lastApostrophe;
                    if (word.apostrophe == lastApostrophe)
                        word.apostrophe = -1;
                }
                QStringView key = lowered(word.begin, word.stemEnd);
                QVarLengthArray<QChar, 32> plain;
                if (word.apostrophe >= 0 && m_text.at(word.apostrophe) != u'\'') {
                    plain.append(key.data(), key.size());
                    for (QChar& unit : plain) {
                        if (IsApostrophe(unit.unicode()))
                            unit = u'\'';
                    }
                    key = QStringView(plain.data(), plain.size());
                }
                word.entry = lexicon.find(key);
            }
            words.append(word);
            while (index < coreEnd && !IsWordCharacter(CodePointAt(m_text, index, &span)))
                index += span;
        }
    }

    Word& firstWord = words[first];
    firstWord.titleStart = titleStart;
    firstWord.sentenceStart = sentenceStart;
    Word& lastWord = words.back();
    lastWord.lastInToken = true;
    lastWord.endsPhrase = closes;

    // Rules that write the whole token.
    bool endsSentence = stop;
    if (!address && (innerDot || innerAmpersand || periodAfter)) {
        const qsizetype keyEnd = coreEnd + (periodAfter ? 1 : 0);
        const WordEntry* entry = lexicon.find(lowered(coreBegin, keyEnd));
        if (entry && (entry->kinds & WrittenForm)) {
            writeForm(coreBegin, entry->written);
            if ((m_sentence ? sentenceStart : titleStart) && !(entry->kinds & Brand))
                upperAt(coreBegin);
            if (entry->kinds & Abbreviation)
                endsSentence = stopsAfter(keyEnd);
            for (qsizetype index = first; index < words.size(); ++index)
                words[index].decided = true;
            lastWord.nameAfterToken = firstWord.kinds() & Honorific;
        } else if (periodAfter && (coreEnd - coreBegin) % 2 == 1) {
            // Initials: single letters each followed by a full stop (C.S. Lewis, J. Smith).
            bool initials = true;
            for (qsizetype index = coreBegin; index < coreEnd && initials; ++index) {
                const bool letterPlace = (index - coreBegin) % 2 == 0;
                initials = letterPlace ? isLetterCode(m_text.at(index).unicode()) : m_text.at(index) == u'.';
            }
            if (initials) {
                upperRange(coreBegin, coreEnd);
                for (qsizetype index = first; index < words.size(); ++index)
                    words[index].decided = true;
                lastWord.nameAfterToken = true;
                endsSentence = stopsAfter(coreEnd + 1);
            }
        }
        if (!firstWord.decided && innerAmpersand && !innerDot) {
            // Letters joined by an ampersand stand for names (B&Q, R&D).
            bool shortParts = true;
            for (qsizetype index = first; index < words.size() && shortParts; ++index)
                shortParts = words[index].end - words[index].begin <= 2 && !words[index].hasDigit
                             && (index == first || words[index].joiner == u'&');
            if (shortParts) {
                upperRange(coreBegin, coreEnd);
                for (qsizetype index = first; index < words.size(); ++index)
                    words[index].decided = true;
            }
        }
    }
    nextTitleStart = endsSentence || colon;
    nextSentenceStart = endsSentence;
}

} // namespace smartcase
