// Smart capitals, the value as a whole: lowering it, splitting it into tokens and words, and
// the rules that write a whole token (web addresses, abbreviations, initials, P&G).

#include "smartvalue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smartcase {

namespace {

constexpr char16_t smallSigma = 0x03C3;
constexpr char16_t finalSigma = 0x03C2;

bool isTurkishOnly(char32_t code)
{
    switch (code) {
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

bool isRomanLetter(char16_t unit)
{
    switch (unit) {
    case u'i': case u'v': case u'x': case u'l': case u'c': case u'd': case u'm':
        return true;
    default:
        return false;
    }
}

bool isLetterCode(char32_t code)
{
    return code < 128 ? (code | 0x20) - U'a' < 26u : QChar::isLetter(code);
}

} // namespace

Value::Value(const QString& text, bool sentenceCase)
    : m_text(text), m_out(text.size(), Qt::Uninitialized), m_sentence(sentenceCase)
{
    m_outData = m_out.data();
    lowerAll();
    split();
}

// Lowers the whole value and sorts its units into classes: the ASCII units sixteen at a time,
// then the others one code point at a time. Learns on the way whether the value mixes capitals
// and small letters and whether it is Turkish; a Turkish value has its I lowered again, to ı.
void Value::lowerAll()
{
    const qsizetype size = m_text.size();
    m_classes.resize((size + 63) / 64);
    std::fill(m_classes.begin(), m_classes.end(), UnitClasses());
    for (qsizetype block = 0; block < size; block += 16)
        lowerAsciiBlock(block);
    bool sigma = false;
    quint64 capitals = 0;
    quint64 smalls = 0;
    for (qsizetype chunk = 0; chunk < m_classes.size(); ++chunk) {
        for (quint64 others = m_classes[chunk].beyondAscii; others != 0; others &= others - 1)
            lowerBeyondAscii(chunk * 64 + std::countr_zero(others), sigma);
        capitals |= m_classes[chunk].capital;
        smalls |= m_classes[chunk].small;
    }
    m_mixed = capitals != 0 && smalls != 0;
    if (m_turkish) {
        for (qsizetype index = 0; index < size; ++index) {
            if (m_text.at(index) == u'I')
                m_outData[index] = QChar(char16_t(0x131));
        }
    }
    if (sigma)
        markFinalSigmas();
}

#if defined(__SSE2__)
namespace {

// Only ASCII units fall in the ranges tested, so signed comparisons do.
__m128i unitsBetween(__m128i units, char16_t first, char16_t last)
{
    return _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(short(first - 1))),
                         _mm_cmplt_epi16(units, _mm_set1_epi16(short(last + 1))));
}

__m128i unitsEqual(__m128i units, char16_t unit)
{
    return _mm_cmpeq_epi16(units, _mm_set1_epi16(short(unit)));
}

__m128i separators(__m128i units)
{
    return _mm_or_si128(_mm_or_si128(unitsEqual(units, u' '), unitsEqual(units, 0)), unitsBetween(units, u'\t', u'\r'));
}

__m128i lineBreaks(__m128i units)
{
    return _mm_or_si128(unitsEqual(units, u'\n'), unitsEqual(units, u'\r'));
}

__m128i romanLetters(__m128i lowered)
{
    const __m128i ivxl = _mm_or_si128(_mm_or_si128(unitsEqual(lowered, u'i'), unitsEqual(lowered, u'v')),
                                      _mm_or_si128(unitsEqual(lowered, u'x'), unitsEqual(lowered, u'l')));
    const __m128i cdm = _mm_or_si128(_mm_or_si128(unitsEqual(lowered, u'c'), unitsEqual(lowered, u'd')),
                                     unitsEqual(lowered, u'm'));
    return _mm_or_si128(ivxl, cdm);
}

__m128i beyondAscii(__m128i units)
{
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
    return _mm_xor_si128(ascii, _mm_set1_epi16(-1));
}

// One bit a lane of two vectors whose 16-bit lanes are all ones or all zeros.
quint64 laneBits(__m128i first, __m128i second)
{
    return quint16(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
}

// Writes the sixteen units lowered and returns their classes in the low bits; a unit beyond
// ASCII is written as it is and has only its bit in beyondAscii.
UnitClasses lowerSixteen(const char16_t* in, char16_t* out)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    const __m128i capitalFirst = unitsBetween(first, u'A', u'Z');
    const __m128i capitalSecond = unitsBetween(second, u'A', u'Z');
    const __m128i smallBit = _mm_set1_epi16(0x20);
    const __m128i loweredFirst = _mm_or_si128(first, _mm_and_si128(capitalFirst, smallBit));
    const __m128i loweredSecond = _mm_or_si128(second, _mm_and_si128(capitalSecond, smallBit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), loweredFirst);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), loweredSecond);

    UnitClasses classes;
    classes.beyondAscii = laneBits(beyondAscii(first), beyondAscii(second));
    classes.separator = laneBits(separators(first), separators(second));
    classes.lineBreak = laneBits(lineBreaks(first), lineBreaks(second));
    classes.capital = laneBits(capitalFirst, capitalSecond);
    classes.small = laneBits(unitsBetween(first, u'a', u'z'), unitsBetween(second, u'a', u'z'));
    classes.asciiLetter = classes.capital | classes.small;
    classes.romanLetter = laneBits(romanLetters(loweredFirst), romanLetters(loweredSecond));
    return classes;
}

} // namespace

// Lowers and classifies the ASCII units among the sixteen from `block` (fewer at the end); the
// others are marked beyond ASCII and copied as they are.
void Value::lowerAsciiBlock(qsizetype block)
{
    const qsizetype count = std::min<qsizetype>(16, m_text.size() - block);
    const char16_t* in = reinterpret_cast<const char16_t*>(m_text.constData()) + block;
    char16_t* out = reinterpret_cast<char16_t*>(m_outData) + block;
    UnitClasses classes;
    if (count == 16) {
        classes = lowerSixteen(in, out);
    } else {
        char16_t buffer[16] = {};
        std::copy_n(in, count, buffer);
        classes = lowerSixteen(buffer, buffer);
        std::copy_n(buffer, count, out);
    }
    UnitClasses& chunk = m_classes[block >> 6];
    const int shift = int(block & 63);
    const quint64 inValue = (quint64(1) << count) - 1;
    chunk.beyondAscii |= (classes.beyondAscii & inValue) << shift;
    chunk.separator |= (classes.separator & inValue) << shift;
    chunk.lineBreak |= (classes.lineBreak & inValue) << shift;
    chunk.capital |= (classes.capital & inValue) << shift;
    chunk.small |= (classes.small & inValue) << shift;
    chunk.asciiLetter |= (classes.asciiLetter & inValue) << shift;
    chunk.romanLetter |= (classes.romanLetter & inValue) << shift;
}
#else
void Value::lowerAsciiBlock(qsizetype block)
{
    const qsizetype end = std::min<qsizetype>(block + 16, m_text.size());
    UnitClasses& chunk = m_classes[block >> 6];
    for (qsizetype index = block; index < end; ++index) {
        const char16_t unit = m_text.at(index).unicode();
        const quint64 bit = quint64(1) << (index & 63);
        m_outData[index] = QChar(unit);
        if (unit >= 128) {
            chunk.beyondAscii |= bit;
            continue;
        }
        const bool capital = unit - u'A' < 26u;
        const bool small = unit - u'a' < 26u;
        m_outData[index] = QChar(char16_t(unit | (capital << 5)));
        chunk.separator |= isSeparator(unit) ? bit : 0;
        chunk.lineBreak |= isLineBreak(unit) ? bit : 0;
        chunk.capital |= capital ? bit : 0;
        chunk.small |= small ? bit : 0;
        chunk.asciiLetter |= capital || small ? bit : 0;
        chunk.romanLetter |= isRomanLetter(m_outData[index].unicode()) ? bit : 0;
    }
}
#endif

// Lowers and classifies the code point that starts at a unit beyond ASCII.
void Value::lowerBeyondAscii(qsizetype index, bool& sigma)
{
    const char16_t unit = m_text.at(index).unicode();
    if (QChar::isLowSurrogate(unit) && index > 0 && m_text.at(index - 1).isHighSurrogate())
        return; // lowered with the first unit of its pair
    qsizetype span = 1;
    const char32_t code = CodePointAt(m_text, index, &span);
    UnitClasses& chunk = m_classes[index >> 6];
    const quint64 bit = quint64(1) << (index & 63);
    chunk.separator |= isSeparator(unit) ? bit : 0;
    chunk.lineBreak |= isLineBreak(unit) ? bit : 0;
    chunk.capital |= QChar::isUpper(code) ? bit : 0;
    chunk.small |= QChar::isLower(code) ? bit : 0;
    m_turkish = m_turkish || isTurkishOnly(code);
    // Qt leaves İ as it is; its one-letter small form is i.
    const char32_t lowered = code == U'\x130' ? U'i' : QChar::toLower(code);
    if (lowered == code)
        return;
    if (span == 1 && !QChar::requiresSurrogates(lowered)) {
        m_outData[index] = QChar(char16_t(lowered));
        sigma = sigma || lowered == smallSigma;
        chunk.romanLetter |= isRomanLetter(char16_t(lowered)) ? bit : 0;
    } else if (span == 2 && QChar::requiresSurrogates(lowered)) {
        m_outData[index] = QChar(QChar::highSurrogate(lowered));
        m_outData[index + 1] = QChar(QChar::lowSurrogate(lowered));
    }
}

// Greek writes a small sigma that ends a word as ς.
void Value::markFinalSigmas()
{
    QChar* out = m_outData;
    const qsizetype size = m_out.size();
    for (qsizetype index = 1; index < size; ++index) {
        if (out[index].unicode() != smallSigma || !isLetterCode(out[index - 1].unicode()))
            continue;
        qsizetype span = 1;
        if (index + 1 == size || !IsWordCharacter(CodePointAt(m_out, index + 1, &span)))
            out[index] = QChar(finalSigma);
    }
}

void Value::upperBeyondAscii(qsizetype index, Capital form)
{
    qsizetype span = 1;
    const char32_t code = CodePointAt(m_text, index, &span);
    const char32_t upper = code == U'i' && m_turkish ? U'\x130'
                           : code < 128                ? code - ((code - U'a' < 26u) << 5)
                           : form == TitleCase         ? QChar::toTitleCase(code)
                                                       : QChar::toUpper(code);
    QChar* out = m_outData;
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
        m_outData[index] = m_text.at(index);
}

// Writes the form's letter case onto the text; a form of another length is not applied.
void Value::writeForm(qsizetype begin, QStringView form)
{
    if (begin + form.size() > m_text.size())
        return;
    for (qsizetype offset = 0; offset < form.size(); ++offset) {
        const char16_t wanted = form[offset].unicode();
        const char16_t had = m_text.at(begin + offset).unicode();
        if (wanted == had || (wanted < 128 && had < 128 ? (wanted | 0x20) == (had | 0x20) && QChar::isLetter(wanted)
                                                         : QChar::toLower(wanted) == QChar::toLower(had)))
            m_outData[begin + offset] = QChar(wanted);
    }
}

void Value::split()
{
    bool titleStart = true;
    bool sentenceStart = true;
    const qsizetype size = m_text.size();
    qsizetype lineBreak = nextIn(&UnitClasses::lineBreak, 0, size);
    for (qsizetype begin = nextNotIn(&UnitClasses::separator, 0, size); begin < size;) {
        if (lineBreak < begin) {
            titleStart = sentenceStart = true;
            lineBreak = nextIn(&UnitClasses::lineBreak, begin, size);
        }
        const qsizetype end = nextIn(&UnitClasses::separator, begin, size);
        if (nextNotIn(&UnitClasses::asciiLetter, begin, end) == end) {
            addPlainWord(begin, end, titleStart, sentenceStart);
            titleStart = sentenceStart = false;
        } else {
            splitToken(begin, end, titleStart, sentenceStart, titleStart, sentenceStart);
        }
        begin = nextNotIn(&UnitClasses::separator, end, size);
    }
}

// The common token: ASCII letters only, one word with no punctuation.
void Value::addPlainWord(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart)
{
    Word& word = words.emplace_back();
    word.begin = begin;
    word.end = word.stemEnd = end;
    word.titleStart = titleStart;
    word.sentenceStart = sentenceStart;
    word.lastInToken = true;
    word.allDigits = false;
    word.setEntry(m_lexicon.find(lowered(begin, end)));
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

// The punctuation of one token around its core, the span from its first to its last word
// character.
struct TokenShape {
    qsizetype coreBegin = 0;
    qsizetype coreEnd = 0;
    bool stop = false;            // . ! ? or … after the core
    bool stopAfterPeriod = false; // one of them after the full stop that follows the core
    bool periodAfter = false;
    bool colon = false;
    bool closes = false;          // , ; or )
};

namespace {

TokenShape shapeOf(QStringView text, qsizetype begin, qsizetype end)
{
    TokenShape shape;
    qsizetype span = 1;
    qsizetype coreBegin = begin;
    while (coreBegin < end && !IsWordCharacter(CodePointAt(text, coreBegin, &span)))
        coreBegin += span;
    qsizetype coreEnd = end;
    while (coreEnd > coreBegin) {
        const qsizetype last = coreEnd - 1 > coreBegin && text[coreEnd - 1].isLowSurrogate() ? coreEnd - 2 : coreEnd - 1;
        if (IsWordCharacter(CodePointAt(text, last, &span)))
            break;
        coreEnd = last;
    }
    shape.coreBegin = coreBegin;
    shape.coreEnd = coreEnd;
    const qsizetype trailing = coreBegin < coreEnd ? coreEnd : begin;
    shape.periodAfter = coreBegin < coreEnd && coreEnd < end && text[coreEnd] == u'.';
    for (qsizetype index = trailing; index < end; ++index) {
        const char16_t unit = text[index].unicode();
        if (unit == u'.' || unit == u'!' || unit == u'?' || unit == 0x2026) {
            shape.stop = true;
            shape.stopAfterPeriod = shape.stopAfterPeriod || index > coreEnd;
        }
        shape.colon = shape.colon || unit == u':';
        shape.closes = shape.closes || unit == u',' || unit == u';' || unit == u')';
    }
    return shape;
}

} // namespace

// Splits the core into words and looks each one up; returns which joining characters it holds.
Value::Joiners Value::addWords(qsizetype coreBegin, qsizetype coreEnd)
{
    Joiners joiners;
    const QStringView text = m_text;
    qsizetype span = 1;
    for (qsizetype index = coreBegin; index < coreEnd;) {
        // Built in place: copying a finished word into the list costs more than reading it.
        Word& word = words.emplace_back();
        word.begin = index;
        word.joiner = index == coreBegin ? 0 : text[index - 1].unicode();
        qsizetype lastApostrophe = -1;
        bool allDigits = true;
        bool hasDigit = false;
        while (index < coreEnd) {
            const char16_t unit = text[index].unicode();
            if (unit < 128 && (unit | 0x20) - u'a' < 26u) {
                allDigits = false;
                ++index;
                continue;
            }
            const char32_t code = CodePointAt(text, index, &span);
            if (IsWordCharacter(code)) {
                const bool digit = QChar::isDigit(code);
                hasDigit = hasDigit || digit;
                allDigits = allDigits && digit;
                index += span;
            } else if (IsApostrophe(char16_t(code)) && index + 1 < coreEnd
                       && IsWordCharacter(CodePointAt(text, index + 1, &span))) {
                if (word.apostrophe < 0)
                    word.apostrophe = index;
                lastApostrophe = index;
                allDigits = false;
                ++index;
            } else {
                break;
            }
        }
        word.end = word.stemEnd = index;
        word.hasDigit = hasDigit;
        word.digitFirst = hasDigit && QChar::isDigit(CodePointAt(text, word.begin, &span));
        word.allDigits = allDigits;
        if (!word.hasDigit)
            lookUp(word, lastApostrophe);
        for (; index < coreEnd && !IsWordCharacter(CodePointAt(text, index, &span)); index += span) {
            const char16_t unit = text[index].unicode();
            joiners.dot = joiners.dot || unit == u'.';
            joiners.ampersand = joiners.ampersand || unit == u'&';
            joiners.at = joiners.at || unit == u'@';
            joiners.colon = joiners.colon || unit == u':';
        }
    }
    return joiners;
}

// Finds the word's stem, without a possessive or contraction ending, in the word lists.
void Value::lookUp(Word& word, qsizetype lastApostrophe)
{
    if (lastApostrophe >= 0 && (m_lexicon.kindsOf(lowered(lastApostrophe + 1, word.end)) & Contraction)) {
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
    word.setEntry(m_lexicon.find(key));
}

void Value::splitToken(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart,
                       bool& nextTitleStart, bool& nextSentenceStart)
{
    const TokenShape shape = shapeOf(m_text, begin, end);
    const qsizetype coreBegin = shape.coreBegin;
    const qsizetype coreEnd = shape.coreEnd;
    if (coreBegin == coreEnd) {
        // Punctuation standing alone passes the starts on.
        nextTitleStart = titleStart || shape.stop || shape.colon;
        nextSentenceStart = sentenceStart || shape.stop;
        return;
    }

    const qsizetype first = words.size();
    const Joiners joiners = addWords(coreBegin, coreEnd);
    const bool address = (joiners.dot || joiners.at || joiners.colon) && writtenSmallAsAddress(coreBegin, coreEnd);
    if (address) {
        words.resize(first + 1);
        Word& word = words[first];
        word = Word();
        word.begin = coreBegin;
        word.end = word.stemEnd = coreEnd;
        word.decided = true;
    }
    Word& firstWord = words[first];
    firstWord.titleStart = titleStart;
    firstWord.sentenceStart = sentenceStart;
    Word& lastWord = words.back();
    lastWord.lastInToken = true;
    lastWord.endsPhrase = shape.closes;

    bool endsSentence = shape.stop;
    if (!address && (joiners.dot || joiners.ampersand || shape.periodAfter))
        writeWholeToken(first, shape, joiners.dot, joiners.ampersand, endsSentence);
    nextTitleStart = endsSentence || shape.colon;
    nextSentenceStart = endsSentence;
}

// The rules that write a whole token: listed abbreviations and names with full stops or an
// ampersand (e.g., S.p.A., AT&T), initials (C.S. Lewis) and letters joined by an ampersand.
void Value::writeWholeToken(qsizetype first, const TokenShape& shape, bool innerDot, bool innerAmpersand,
                            bool& endsSentence)
{
    const qsizetype coreBegin = shape.coreBegin;
    const qsizetype coreEnd = shape.coreEnd;
    Word& firstWord = words[first];
    Word& lastWord = words.back();
    const auto decideAll = [&] {
        for (qsizetype index = first; index < words.size(); ++index)
            words[index].decided = true;
    };
    const qsizetype keyEnd = coreEnd + (shape.periodAfter ? 1 : 0);
    const WordEntry* entry = m_lexicon.find(lowered(coreBegin, keyEnd));
    if (entry && (entry->kinds & WrittenForm)) {
        writeForm(coreBegin, entry->written);
        if ((m_sentence ? firstWord.sentenceStart : firstWord.titleStart) && !(entry->kinds & Brand))
            upperAt(coreBegin);
        if (entry->kinds & Abbreviation)
            endsSentence = shape.stopAfterPeriod;
        decideAll();
        lastWord.nameAfterToken = firstWord.kinds() & Honorific;
        return;
    }
    if (shape.periodAfter && (coreEnd - coreBegin) % 2 == 1) {
        // Initials: single letters each followed by a full stop (C.S. Lewis, J. Smith).
        bool initials = true;
        for (qsizetype index = coreBegin; index < coreEnd && initials; ++index) {
            const bool letterPlace = (index - coreBegin) % 2 == 0;
            initials = letterPlace ? isLetterCode(m_text.at(index).unicode()) : m_text.at(index) == u'.';
        }
        if (initials) {
            upperRange(coreBegin, coreEnd);
            decideAll();
            lastWord.nameAfterToken = true;
            endsSentence = shape.stopAfterPeriod;
            return;
        }
    }
    if (innerAmpersand && !innerDot) {
        // Letters joined by an ampersand stand for names (B&Q, R&D).
        bool shortParts = true;
        for (qsizetype index = first; index < words.size() && shortParts; ++index)
            shortParts = words[index].end - words[index].begin <= 2 && !words[index].hasDigit
                         && (index == first || words[index].joiner == u'&');
        if (shortParts) {
            upperRange(coreBegin, coreEnd);
            decideAll();
        }
    }
}

} // namespace smartcase
