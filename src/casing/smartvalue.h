#pragma once

// Internal to the Smart capitals rule: the value being rewritten, split into tokens and words.

#include "wordlexicon.h"

#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <utility>

namespace smartcase {

struct TokenShape;

// A run of letters, digits and marks inside a token, with the apostrophes between its letters.
struct Word {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype stemEnd = 0;          // end without a possessive or contraction ending ('s, 't)
    qsizetype apostrophe = -1;      // the first apostrophe inside the stem
    const WordEntry* entry = nullptr; // the stem's entry in the word lists
    quint32 listKinds = 0;            // the entry's kinds, kept here to spare reading the entry
    char16_t joiner = 0;            // the character joining it to the word before in its token ('-', '/', '.', '&'); 0 first in a token
    bool lastInToken = false;
    bool digitFirst = false;
    bool allDigits = false;
    bool hasDigit = false;
    bool titleStart = false;        // first of the value or line, or after a colon or a sentence's end
    bool sentenceStart = false;     // first of the value or line, or after a sentence's end
    bool decided = false;           // written by a rule for its whole token
    bool endsPhrase = false;        // the token's punctuation ends a list or clause (, ; ))
    bool nameAfterToken = false;    // its token is a title or initials: the next word is a name
    bool keptAsWritten = false;     // a value mixes capitals and small letters, and this word has a
                                    // capital after its first letter and a small letter (iPad, McKay)
    bool romanLettersOnly = false;  // the stem is all i v x l c d m

    quint32 kinds() const { return listKinds; }
    void setEntry(const WordEntry* found)
    {
        entry = found;
        listKinds = found ? found->kinds : 0;
    }
    void setEntry(const WordEntry& found)
    {
        entry = &found;
        listKinds = found.kinds;
    }
};

// The classes of 64 code units of the value, one bit a unit, so that a rule can test a whole
// range at once. The classes of a code point that a word is made of mark both units of a
// surrogate pair; capital and small only the first, so that they count code points.
struct UnitClasses {
    quint64 beyondAscii = 0;
    quint64 separator = 0;
    quint64 lineBreak = 0;
    quint64 letter = 0;        // a word character that is no digit: a letter or a mark
    quint64 capital = 0;       // QChar::isUpper
    quint64 small = 0;         // QChar::isLower
    quint64 romanLetter = 0;   // i v x l c d m once lowered
    quint64 wordCharacter = 0; // IsWordCharacter
    quint64 digit = 0;         // QChar::isDigit
    quint64 apostrophe = 0;    // IsApostrophe
};
using UnitClass = quint64 UnitClasses::*;
inline constexpr UnitClass allClasses[] = {
    &UnitClasses::beyondAscii, &UnitClasses::separator,   &UnitClasses::lineBreak,     &UnitClasses::letter,
    &UnitClasses::capital,     &UnitClasses::small,       &UnitClasses::romanLetter,   &UnitClasses::wordCharacter,
    &UnitClasses::digit,       &UnitClasses::apostrophe};

// One value being rewritten: the original, the result (lowered first, then given its capitals)
// and the words found in it.
class Value {
public:
    Value(const QString& text, bool sentenceCase);

    QString takeResult() { return std::move(m_out); }

    // Case mapping of the original text into the result, one code point at a time; a mapping
    // that would change the number of code units is not applied.
    // A word's first letter takes the title-case form, which differs from the capital only for
    // the digraphs (ǅ, ǈ, ǋ, ǲ).
    enum Capital { UpperCase, TitleCase };
    void upperAt(qsizetype index, Capital form = UpperCase)
    {
        const char16_t unit = m_text[index].unicode();
        if (unit < 128 && !m_turkish) // without a branch on the letter case, which changes from word to word
            m_outData[index] = QChar(char16_t(unit - ((unit - u'a' < 26u) << 5)));
        else
            upperBeyondAscii(index, form);
    }
    void upperRange(qsizetype begin, qsizetype end);
    void restoreRange(qsizetype begin, qsizetype end);
    void writeForm(qsizetype begin, QStringView form);

    // The result so far: the lowered text until a capital is written there.
    QStringView lowered(qsizetype begin, qsizetype end) const { return QStringView(m_outData + begin, end - begin); }
    // The word lists' entry for the lowered text in [begin, end), read before any capital is
    // written; only for words not yet written, where it is the result so far.
    const WordEntry& entryAt(qsizetype begin, qsizetype end) const { return m_lexicon.entryOf(m_lowered.data() + begin, end - begin); }
    quint32 kindsAt(qsizetype begin, qsizetype end) const { return entryAt(begin, end).kinds; }
    QStringView text() const { return m_text; }
    bool mixedCase() const { return m_mixed; }
    bool sentenceCase() const { return m_sentence; }

    // Any index up to the size will do: the classes have a chunk beyond the end of the value.
    bool isIn(UnitClass unitClass, qsizetype index) const
    {
        return (m_classes[index >> 6].*unitClass >> (index & 63)) & 1;
    }
    // Whether any unit of [begin, end) is in the class; without a branch on the answer when the
    // range lies in one chunk.
    bool anyIn(UnitClass unitClass, qsizetype begin, qsizetype end) const
    {
        const qsizetype length = end - begin;
        if ((begin & 63) + length > 64)
            return nextIn(unitClass, begin, end) < end;
        return (m_classes[begin >> 6].*unitClass & bitsOf(begin, length)) != 0;
    }
    bool allIn(UnitClass unitClass, qsizetype begin, qsizetype end) const
    {
        const qsizetype length = end - begin;
        if ((begin & 63) + length > 64)
            return nextNotIn(unitClass, begin, end) == end;
        const quint64 range = bitsOf(begin, length);
        return (m_classes[begin >> 6].*unitClass & range) == range;
    }
    // The first unit in [from, limit) in the class (or not in it); the limit when there is none.
    qsizetype nextIn(UnitClass unitClass, qsizetype from, qsizetype limit) const { return nextUnit(unitClass, from, limit, 0); }
    qsizetype nextNotIn(UnitClass unitClass, qsizetype from, qsizetype limit) const
    {
        return nextUnit(unitClass, from, limit, ~quint64(0));
    }

    QVarLengthArray<Word, 24> words;

private:
    void upperBeyondAscii(qsizetype index, Capital form);
    void lowerAll();
    void lowerAsciiBlock(qsizetype block);
    void lowerShortAscii();
    void addClasses(qsizetype at, const UnitClasses& classes);
    void addClass(UnitClass unitClass, qsizetype index, qsizetype span);
    void scanWord(Word& word, qsizetype coreEnd, qsizetype& lastApostrophe) const;
    void lowerBeyondAscii(qsizetype index, bool& sigma);
    void markFinalSigmas();
    qsizetype nextUnit(UnitClass unitClass, qsizetype from, qsizetype limit, quint64 flip) const;
    // The bits of a range that lies in one chunk.
    static quint64 bitsOf(qsizetype begin, qsizetype length)
    {
        const quint64 ones = length >= 64 ? ~quint64(0) : (quint64(1) << length) - 1;
        return ones << (begin & 63);
    }
    void describeLetters(Word& word) const;
    void addPlainWord(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart);
    void split();
    struct Joiners {
        bool dot = false;
        bool ampersand = false;
        bool at = false;
        bool colon = false;
    };
    void splitToken(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart,
                    bool& nextTitleStart, bool& nextSentenceStart);
    Joiners addWords(qsizetype coreBegin, qsizetype coreEnd);
    void lookUp(Word& word, qsizetype lastApostrophe);
    void writeWholeToken(qsizetype first, const TokenShape& shape, bool innerDot, bool innerAmpersand,
                         bool& endsSentence);
    bool writtenSmallAsAddress(qsizetype begin, qsizetype end) const;

    const QString& m_text;
    QString m_out;
    QChar* m_outData = nullptr; // m_out detached once, written through this
    // Padded so that a word anywhere in it can be looked up as a key of fixed length.
    QVarLengthArray<char16_t, 64 + WordLexicon::maxKeyLength> m_lowered;
    QVarLengthArray<UnitClasses, 2> m_classes; // one a 64 units, and one beyond the end
    const WordLexicon& m_lexicon = WordLexicon::instance();
    bool m_sentence;
    bool m_turkish = false;
    bool m_mixed = false;
};

// Decides and writes the capitals of every word not yet written by a token rule.
void WriteWords(Value& value);

inline qsizetype Value::nextUnit(UnitClass unitClass, qsizetype from, qsizetype limit, quint64 flip) const
{
    if (from >= limit)
        return limit;
    qsizetype chunk = from >> 6;
    quint64 bits = (m_classes[chunk].*unitClass ^ flip) & (~quint64(0) << (from & 63));
    while (bits == 0) {
        if (++chunk * 64 >= limit)
            return limit;
        bits = m_classes[chunk].*unitClass ^ flip;
    }
    return std::min(chunk * 64 + std::countr_zero(bits), limit);
}

inline char32_t CodePointAt(QStringView text, qsizetype index, qsizetype* span)
{
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        *span = 2;
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    }
    *span = 1;
    return unit;
}

// Letters, digits and combining marks make up words.
inline bool IsWordCharacter(char32_t code)
{
    if (code < 128)
        return (code | 0x20) - U'a' < 26u || code - U'0' < 10u;
    if (QChar::isSurrogate(code))
        return false;
    return QChar::isLetterOrNumber(code) || QChar::isMark(code);
}

inline bool IsLetterCode(char32_t code)
{
    return code < 128 ? (code | 0x20) - U'a' < 26u : QChar::isLetter(code);
}

inline bool IsApostrophe(char16_t unit)
{
    return unit == u'\'' || unit == 0x2019 || unit == 0x02BC;
}

} // namespace smartcase
