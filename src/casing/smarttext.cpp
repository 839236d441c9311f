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

} // namespace

Value::Value(const QString& text, bool sentenceCase)
    : m_text(text), m_out(text.size(), Qt::Uninitialized), m_sentence(sentenceCase)
{
    m_outData = m_out.data();
    m_lowered.resize(text.size() + WordLexicon::maxKeyLength);
    std::fill_n(m_lowered.data() + text.size(), WordLexicon::maxKeyLength, char16_t(0));
    lowerAll();
    split();
}

// Lowers the whole value and sorts its units into classes: the ASCII units sixteen at a time,
// then the others one code point at a time. Learns on the way whether the value mixes capitals
// and small letters and whether it is Turkish; a Turkish value has its I lowered again, to ı.
void Value::lowerAll()
{
    const qsizetype size = m_text.size();
    m_classes.resize(size / 64 + 1);
    std::fill(m_classes.begin(), m_classes.end(), UnitClasses());
    if (size < 16) {
        lowerShortAscii();
    } else {
        for (qsizetype block = 0; block + 16 <= size; block += 16)
            lowerAsciiBlock(block);
        // The last sixteen units overlap the block before; they are written and classed the same.
        if (size % 16 != 0)
            lowerAsciiBlock(size - 16);
    }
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
                m_lowered[index] = 0x131;
        }
    }
    if (sigma)
        markFinalSigmas();
    std::copy_n(m_lowered.data(), size, reinterpret_cast<char16_t*>(m_outData));
}

namespace {

#if defined(__SSE2__)
// The sixteen units as bytes: an ASCII unit as it is, any other as a byte of 128 or more. Only
// ASCII bytes fall in the ranges tested, since the others compare as negative numbers.
__m128i bytesBetween(__m128i bytes, char first, char last)
{
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(char(first - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(char(last + 1))));
}

__m128i bytesEqual(__m128i bytes, char byte)
{
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte));
}

quint64 bitsOf(__m128i lanes)
{
    return quint16(_mm_movemask_epi8(lanes));
}

__m128i atMost255(__m128i units)
{
    return _mm_sub_epi16(units, _mm_subs_epu16(units, _mm_set1_epi16(255)));
}

// Writes sixteen units lowered and returns their classes in the low sixteen bits. A unit beyond
// ASCII has only its bit in beyondAscii; what is written in its place is left to be rewritten.
inline UnitClasses lowerSixteen(const char16_t* in, char16_t* out)
{
    // Packing saturates signed numbers, so units are first brought down to at most 255.
    const __m128i bytes = _mm_packus_epi16(atMost255(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
                                           atMost255(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8))));
    const __m128i capital = bytesBetween(bytes, 'A', 'Z');
    const __m128i small = bytesBetween(bytes, 'a', 'z');
    const __m128i lowered = _mm_or_si128(bytes, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(lowered, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(lowered, _mm_setzero_si128()));

    const __m128i separator = _mm_or_si128(_mm_or_si128(bytesEqual(bytes, ' '), bytesEqual(bytes, 0)),
                                           bytesBetween(bytes, '\t', '\r'));
    const __m128i lineBreak = _mm_or_si128(bytesEqual(bytes, '\n'), bytesEqual(bytes, '\r'));
    const __m128i ivxl = _mm_or_si128(_mm_or_si128(bytesEqual(lowered, 'i'), bytesEqual(lowered, 'v')),
                                      _mm_or_si128(bytesEqual(lowered, 'x'), bytesEqual(lowered, 'l')));
    const __m128i cdm = _mm_or_si128(_mm_or_si128(bytesEqual(lowered, 'c'), bytesEqual(lowered, 'd')),
                                     bytesEqual(lowered, 'm'));
    UnitClasses classes;
    classes.beyondAscii = bitsOf(bytes);
    classes.separator = bitsOf(separator);
    classes.lineBreak = bitsOf(lineBreak);
    classes.capital = bitsOf(capital);
    classes.small = bitsOf(small);
    classes.letter = classes.capital | classes.small;
    classes.romanLetter = bitsOf(_mm_or_si128(ivxl, cdm));
    classes.digit = bitsOf(bytesBetween(bytes, '0', '9'));
    classes.wordCharacter = classes.letter | classes.digit;
    classes.apostrophe = bitsOf(bytesEqual(bytes, '\''));
    return classes;
}
#else
UnitClasses lowerSixteen(const char16_t* in, char16_t* out)
{
    UnitClasses classes;
    for (int index = 0; index < 16; ++index) {
        const char16_t unit = in[index];
        const quint64 bit = quint64(1) << index;
        if (unit >= 128) {
            classes.beyondAscii |= bit;
            continue;
        }
        const bool capital = unit - u'A' < 26u;
        const bool small = unit - u'a' < 26u;
        out[index] = char16_t(unit | (capital << 5));
        classes.separator |= isSeparator(unit) ? bit : 0;
        classes.lineBreak |= isLineBreak(unit) ? bit : 0;
        classes.capital |= capital ? bit : 0;
        classes.small |= small ? bit : 0;
        classes.letter |= capital || small ? bit : 0;
        classes.romanLetter |= isRomanLetter(out[index]) ? bit : 0;
        classes.digit |= unit - u'0' < 10u ? bit : 0;
        classes.wordCharacter |= IsWordCharacter(unit) ? bit : 0;
        classes.apostrophe |= unit == u'\'' ? bit : 0;
    }
    return classes;
}
#endif

} // namespace

// Lowers and classifies the ASCII units among the sixteen from `block`.
void Value::lowerAsciiBlock(qsizetype block)
{
    const UnitClasses classes = lowerSixteen(reinterpret_cast<const char16_t*>(m_text.constData()) + block,
                                             m_lowered.data() + block);
    addClasses(block, classes);
}

// A value shorter than one block is read through a buffer of sixteen units; the lowered text
// has room for them all.
void Value::lowerShortAscii()
{
    const qsizetype size = m_text.size();
    char16_t buffer[16] = {};
    std::copy_n(reinterpret_cast<const char16_t*>(m_text.constData()), size, buffer);
    UnitClasses classes = lowerSixteen(buffer, m_lowered.data());
    const quint64 inValue = (quint64(1) << size) - 1;
    for (UnitClass unitClass : allClasses)
        classes.*unitClass &= inValue;
    addClasses(0, classes);
}

// Adds the classes of sixteen units, given in their low bits, at `at`.
inline void Value::addClasses(qsizetype at, const UnitClasses& classes)
{
    UnitClasses& chunk = m_classes[at >> 6];
    const int shift = int(at & 63);
    chunk.beyondAscii |= classes.beyondAscii << shift;
    chunk.separator |= classes.separator << shift;
    chunk.lineBreak |= classes.lineBreak << shift;
    chunk.letter |= classes.letter << shift;
    chunk.capital |= classes.capital << shift;
    chunk.small |= classes.small << shift;
    chunk.romanLetter |= classes.romanLetter << shift;
    chunk.wordCharacter |= classes.wordCharacter << shift;
    chunk.digit |= classes.digit << shift;
    chunk.apostrophe |= classes.apostrophe << shift;
    if (shift > 48) {
        UnitClasses& nextChunk = m_classes[(at >> 6) + 1];
        for (UnitClass unitClass : allClasses)
            nextChunk.*unitClass |= classes.*unitClass >> (64 - shift);
    }
}

// Lowers and classifies the code point that starts at a unit beyond ASCII.
void Value::lowerBeyondAscii(qsizetype index, bool& sigma)
{
    const char16_t unit = m_text.at(index).unicode();
    if (QChar::isLowSurrogate(unit) && index > 0 && m_text.at(index - 1).isHighSurrogate())
        return; // lowered with the first unit of its pair
    qsizetype span = 1;
    const char32_t code = CodePointAt(m_text, index, &span);
    m_lowered[index] = unit;
    if (span == 2)
        m_lowered[index + 1] = m_text.at(index + 1).unicode();
    if (isSeparator(unit))
        addClass(&UnitClasses::separator, index, 1);
    if (isLineBreak(unit))
        addClass(&UnitClasses::lineBreak, index, 1);
    if (QChar::isUpper(code))
        addClass(&UnitClasses::capital, index, 1);
    if (QChar::isLower(code))
        addClass(&UnitClasses::small, index, 1);
    if (IsWordCharacter(code)) {
        addClass(&UnitClasses::wordCharacter, index, span);
        addClass(QChar::isDigit(code) ? &UnitClasses::digit : &UnitClasses::letter, index, span);
    }
    if (IsApostrophe(unit))
        addClass(&UnitClasses::apostrophe, index, 1);
    m_turkish = m_turkish || isTurkishOnly(code);
    // Qt leaves İ as it is; its one-letter small form is i.
    const char32_t lowered = code == U'\x130' ? U'i' : QChar::toLower(code);
    if (lowered == code)
        return;
    if (span == 1 && !QChar::requiresSurrogates(lowered)) {
        m_lowered[index] = char16_t(lowered);
        sigma = sigma || lowered == smallSigma;
        if (isRomanLetter(char16_t(lowered)))
            addClass(&UnitClasses::romanLetter, index, 1);
    } else if (span == 2 && QChar::requiresSurrogates(lowered)) {
        m_lowered[index] = QChar::highSurrogate(lowered);
        m_lowered[index + 1] = QChar::lowSurrogate(lowered);
    }
}

// Marks the `span` units from `index` (a code point) as in the class.
void Value::addClass(UnitClass unitClass, qsizetype index, qsizetype span)
{
    for (qsizetype unit = index; unit < index + span; ++unit)
        m_classes[unit >> 6].*unitClass |= quint64(1) << (unit & 63);
}

// Greek writes a small sigma that ends a word as ς.
void Value::markFinalSigmas()
{
    char16_t* out = m_lowered.data();
    const qsizetype size = m_text.size();
    const QStringView lowered(out, size);
    for (qsizetype index = 1; index < size; ++index) {
        if (out[index] != smallSigma || !IsLetterCode(out[index - 1]))
            continue;
        qsizetype span = 1;
        if (index + 1 == size || !IsWordCharacter(CodePointAt(lowered, index + 1, &span)))
            out[index] = finalSigma;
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
        if (allIn(&UnitClasses::letter, begin, end)) {
            addPlainWord(begin, end, titleStart, sentenceStart);
            titleStart = sentenceStart = false;
        } else {
            splitToken(begin, end, titleStart, sentenceStart, titleStart, sentenceStart);
        }
        begin = nextNotIn(&UnitClasses::separator, end, size);
    }
}

// The common token: letters only, one word with no punctuation.
void Value::addPlainWord(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart)
{
    Word& word = words.emplace_back();
    word.begin = begin;
    word.end = word.stemEnd = end;
    word.titleStart = titleStart;
    word.sentenceStart = sentenceStart;
    word.lastInToken = true;
    word.allDigits = false;
    word.setEntry(entryAt(begin, end));
    describeLetters(word);
}

// Bitwise, not short-circuit: the letters and their case change unpredictably from word to word.
void Value::describeLetters(Word& word) const
{
    if ((word.begin & 63) + (word.end - word.begin) > 64) {
        word.keptAsWritten = m_mixed & anyIn(&UnitClasses::capital, word.begin + 1, word.end)
                             & anyIn(&UnitClasses::small, word.begin, word.end);
        word.romanLettersOnly = allIn(&UnitClasses::romanLetter, word.begin, word.stemEnd);
        return;
    }
    const UnitClasses& chunk = m_classes[word.begin >> 6];
    const quint64 whole = bitsOf(word.begin, word.end - word.begin);
    const quint64 afterFirst = whole & (whole - 1);
    const quint64 stem = bitsOf(word.begin, word.stemEnd - word.begin);
    word.keptAsWritten = m_mixed & ((chunk.capital & afterFirst) != 0) & ((chunk.small & whole) != 0);
    word.romanLettersOnly = (chunk.romanLetter & stem) == stem;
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
    for (QChar unit : core.mid(dot + 1)) {
        if (!IsWordCharacter(unit.unicode()))
            return false;
    }
    return kindsAt(begin + dot + 1, end) & WebSuffix;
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

TokenShape shapeOf(QStringView text, qsizetype begin, qsizetype end, qsizetype coreBegin, qsizetype coreEnd)
{
    TokenShape shape;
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
    for (qsizetype index = coreBegin; index < coreEnd;) {
        // Built in place: copying a finished word into the list costs more than reading it.
        Word& word = words.emplace_back();
        word.begin = index;
        word.joiner = index == coreBegin ? 0 : m_text.at(index - 1).unicode();
        qsizetype lastApostrophe = -1;
        scanWord(word, coreEnd, lastApostrophe);
        word.hasDigit = anyIn(&UnitClasses::digit, word.begin, word.end);
        word.allDigits = allIn(&UnitClasses::digit, word.begin, word.end);
        word.digitFirst = isIn(&UnitClasses::digit, word.begin);
        if (!word.hasDigit)
            lookUp(word, lastApostrophe);
        describeLetters(word);
        index = nextIn(&UnitClasses::wordCharacter, word.end, coreEnd);
        for (qsizetype between = word.end; between < index; ++between) {
            const char16_t unit = m_text.at(between).unicode();
            joiners.dot = joiners.dot || unit == u'.';
            joiners.ampersand = joiners.ampersand || unit == u'&';
            joiners.at = joiners.at || unit == u'@';
            joiners.colon = joiners.colon || unit == u':';
        }
    }
    return joiners;
}

// Finds where the word that starts at word.begin ends: word characters, and apostrophes between
// them (O'Brien, won't).
void Value::scanWord(Word& word, qsizetype coreEnd, qsizetype& lastApostrophe) const
{
    qsizetype end = nextNotIn(&UnitClasses::wordCharacter, word.begin, coreEnd);
    // Bitwise, not short-circuit: whether a word ends its token changes from word to word.
    while ((end + 1 < coreEnd) & isIn(&UnitClasses::apostrophe, end) & isIn(&UnitClasses::wordCharacter, end + 1)) {
        if (word.apostrophe < 0)
            word.apostrophe = end;
        lastApostrophe = end;
        end = nextNotIn(&UnitClasses::wordCharacter, end + 1, coreEnd);
    }
    word.end = word.stemEnd = end;
}

// Finds the word's stem, without a possessive or contraction ending, in the word lists.
void Value::lookUp(Word& word, qsizetype lastApostrophe)
{
    if (lastApostrophe >= 0 && (kindsAt(lastApostrophe + 1, word.end) & Contraction)) {
        word.stemEnd = lastApostrophe;
        if (word.apostrophe == lastApostrophe)
            word.apostrophe = -1;
    }
    if (word.apostrophe < 0 || m_text.at(word.apostrophe) == u'\'') {
        word.setEntry(entryAt(word.begin, word.stemEnd));
        return;
    }
    // The lists write the plain apostrophe.
    QVarLengthArray<QChar, 32> plain;
    const QStringView key = lowered(word.begin, word.stemEnd);
    plain.append(key.data(), key.size());
    for (QChar& unit : plain) {
        if (IsApostrophe(unit.unicode()))
            unit = u'\'';
    }
    word.setEntry(m_lexicon.find(QStringView(plain.data(), plain.size())));
}

void Value::splitToken(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart,
                       bool& nextTitleStart, bool& nextSentenceStart)
{
    // The core runs from the first word character to the last, both units of a pair included.
    const qsizetype coreBegin = nextIn(&UnitClasses::wordCharacter, begin, end);
    qsizetype coreEnd = end;
    while (coreEnd > coreBegin && !isIn(&UnitClasses::wordCharacter, coreEnd - 1))
        --coreEnd;
    const TokenShape shape = shapeOf(m_text, begin, end, coreBegin, coreEnd);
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
    const WordEntry& entry = entryAt(coreBegin, keyEnd);
    if (entry.kinds & WrittenForm) {
        writeForm(coreBegin, entry.written);
        if ((m_sentence ? firstWord.sentenceStart : firstWord.titleStart) && !(entry.kinds & Brand))
            upperAt(coreBegin);
        if (entry.kinds & Abbreviation)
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
            initials = letterPlace ? IsLetterCode(m_text.at(index).unicode()) : m_text.at(index) == u'.';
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
