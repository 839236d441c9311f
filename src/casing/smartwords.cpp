// Smart capitals, word by word: the conventions for names, numerals, codes and title words,
// decided from the word, its word-list entry and its neighbours; and the writing of capitals
// and written forms into the result.

#include "smartvalue.h"

#include <utility>

namespace smartcase {

namespace {

int romanDigit(char16_t unit)
{
    switch (unit) {
    case u'i': return 1;
    case u'v': return 5;
    case u'x': return 10;
    case u'l': return 50;
    case u'c': return 100;
    case u'd': return 500;
    case u'm': return 1000;
    default: return 0;
    }
}

// True for a Roman numeral in its one standard form (so "iiii", "ic" and "mill" are not).
bool isRomanNumeral(QStringView word)
{
    if (word.isEmpty() || word.size() > 15 || romanDigit(word[0].unicode()) == 0)
        return false;
    int total = 0;
    for (qsizetype index = 0; index < word.size(); ++index) {
        const int digit = romanDigit(word[index].unicode());
        if (digit == 0)
            return false;
        const int next = index + 1 < word.size() ? romanDigit(word[index + 1].unicode()) : 0;
        total += digit < next ? -digit : digit;
    }
    if (total <= 0 || total >= 4000)
        return false;
    static constexpr std::pair<int, const char16_t*> steps[] = {
        {1000, u"m"}, {900, u"cm"}, {500, u"d"}, {400, u"cd"}, {100, u"c"}, {90, u"xc"}, {50, u"l"},
        {40, u"xl"}, {10, u"x"}, {9, u"ix"}, {5, u"v"}, {4, u"iv"}, {1, u"i"}};
    QStringView rest = word;
    for (const auto& [value, letters] : steps) {
        const QStringView step(letters);
        for (; total >= value; total -= value) {
            if (!rest.startsWith(step))
                return false;
            rest = rest.mid(step.size());
        }
    }
    return rest.isEmpty();
}

bool isIrishVowel(char16_t unit)
{
    return QStringView(u"aeiouáéíóú").contains(QChar(unit));
}

// The kinds of word with a rule in WordWriter::writeByLists.
constexpr quint32 listRuleKinds = Unit | PhraseStart | WrittenForm | LegalFormAtEnd | Particle | SmallWord;

// Writes the capitals of a value's words from first to last, carrying what a word tells of the next.
class WordWriter {
public:
    explicit WordWriter(Value& value) : m_value(value), m_words(value.words), m_sentence(value.sentenceCase()) {}

    void run()
    {
        for (qsizetype index = 0; index < m_words.size(); ++index)
            write(index);
    }

private:
    void write(qsizetype index);
    bool writeByLists(qsizetype index, bool start, bool name);
    bool writeCodeOrCompassPoint(qsizetype index);
    bool takesCapital(qsizetype index, bool start, bool name) const;
    bool writePhrase(const Word& word, Word& next);
    void writeWritten(const Word& word, bool capital);
    void writeAlphanumeric(const Word& word);
    void writeName(qsizetype index, bool capital, bool start);
    void capitaliseFirst(const Word& word, qsizetype begin, qsizetype end, const Word* previous);

    bool isNumeral(qsizetype index) const { return m_words[index].romanLettersOnly && isNumeralOfRomanLetters(index); }
    bool isNumeralOfRomanLetters(qsizetype index) const;
    // The result is written word by word, so the words before this one are read from the value.
    bool isPronounI(const Word& word) const
    {
        return word.stemEnd - word.begin == 1 && (m_value.text()[word.begin] == u'i' || m_value.text()[word.begin] == u'I');
    }
    QStringView stem(const Word& word) const { return m_value.lowered(word.begin, word.stemEnd); }

    Value& m_value;
    QVarLengthArray<Word, 24>& m_words;
    const bool m_sentence;
    bool m_nameFollows = false; // the next word is a name (after a title, initials or a particle in a name)
};

void WordWriter::write(qsizetype index)
{
    Word& word = m_words[index];
    const Word* next = index + 1 < m_words.size() ? &m_words[index + 1] : nullptr;
    const quint32 kinds = word.kinds();
    const bool start = m_sentence ? word.sentenceStart : word.titleStart;
    // A short word between titles is no name: Mr. and Mrs. Smith.
    const bool name = std::exchange(m_nameFollows, word.nameAfterToken) && !(kinds & SmallWord);
    if (word.decided)
        return;
    if (word.keptAsWritten) {
        m_value.restoreRange(word.begin, word.end);
        return;
    }
    // Most words are in no list that has a rule of its own and hold no digit: one branch each
    // passes those rules.
    if ((kinds & listRuleKinds) && writeByLists(index, start, name))
        return;
    if (isNumeral(index)) {
        m_value.upperRange(word.begin, word.stemEnd);
        return;
    }
    if (((kinds & CompassPoint) | word.hasDigit) && writeCodeOrCompassPoint(index))
        return;
    if ((kinds & Honorific) || (m_sentence && name && next && (next->kinds() & Particle)))
        m_nameFollows = true;
    writeName(index, takesCapital(index, start, name), start);
}

// The rules of the word lists that come before Roman numerals; true when one wrote the word.
bool WordWriter::writeByLists(qsizetype index, bool start, bool name)
{
    Word& word = m_words[index];
    const Word* previous = index > 0 ? &m_words[index - 1] : nullptr;
    Word* next = index + 1 < m_words.size() ? &m_words[index + 1] : nullptr;
    const quint32 kinds = word.kinds();
    if (word.joiner == 0 && previous && previous->allDigits && (kinds & Unit))
        return true; // a unit after a number: 5 kg
    if ((kinds & PhraseStart) && next && next->joiner == 0 && !next->decided && writePhrase(word, *next))
        return true;
    if (kinds & WrittenForm) {
        writeWritten(word, start || name);
        return true;
    }
    if ((kinds & LegalFormAtEnd) && word.lastInToken && (!next || word.endsPhrase)) {
        m_value.writeForm(word.begin, word.entry->written);
        return true;
    }
    // Name particles are small after a given name: not first, not last, not after a title or "I".
    if ((kinds & Particle) && previous && next && !start && !(previous->kinds() & Honorific)
        && !isPronounI(*previous)) {
        m_nameFollows = name;
        return true;
    }
    // Small title words, except where a title starts or ends; inside a hyphenated compound only
    // between two of its parts (Stoke-on-Trent, but Check-In).
    return !m_sentence && (kinds & SmallWord) && !start && next && !(word.joiner == u'-' && word.lastInToken);
}

// Compass points next to a street or a number, and words with digits; true when it wrote the word.
bool WordWriter::writeCodeOrCompassPoint(qsizetype index)
{
    const Word& word = m_words[index];
    const Word* previous = index > 0 ? &m_words[index - 1] : nullptr;
    const Word* next = index + 1 < m_words.size() ? &m_words[index + 1] : nullptr;
    if ((word.kinds() & CompassPoint) && word.joiner == 0
        && ((previous && (previous->allDigits || (previous->kinds() & StreetWord))) || (next && next->digitFirst))) {
        m_value.upperRange(word.begin, word.stemEnd);
        return true;
    }
    if (word.hasDigit) {
        writeAlphanumeric(word);
        return true;
    }
    return false;
}

bool WordWriter::takesCapital(qsizetype index, bool start, bool name) const
{
    const Word& word = m_words[index];
    const Word* previous = index > 0 ? &m_words[index - 1] : nullptr;
    const Word* next = index + 1 < m_words.size() ? &m_words[index + 1] : nullptr;
    if (!m_sentence)
        return word.joiner != u'-' || start || !previous || !(previous->kinds() & HyphenPrefix);
    const quint32 kinds = word.kinds();
    return start || name || isPronounI(word) || ((kinds & RegnalName) && next && isNumeral(index + 1))
           // The word before a legal form names the company: Bosch GmbH.
           || (next && next->joiner == 0 && (next->kinds() & LegalForm) && !(kinds & SmallWord));
}

bool WordWriter::writePhrase(const Word& word, Word& next)
{
    QVarLengthArray<QChar, 48> key;
    const QStringView first = stem(word);
    const QStringView second = stem(next);
    key.append(first.data(), first.size());
    key.append(QChar(u' '));
    key.append(second.data(), second.size());
    const WordEntry* entry = WordLexicon::instance().find(QStringView(key.data(), key.size()));
    if (!entry || !(entry->kinds & Phrase) || entry->written.size() != key.size())
        return false;
    m_value.writeForm(word.begin, QStringView(entry->written).left(first.size()));
    m_value.writeForm(next.begin, QStringView(entry->written).mid(first.size() + 1));
    next.decided = true;
    return true;
}

void WordWriter::writeWritten(const Word& word, bool capital)
{
    m_value.writeForm(word.begin, word.entry->written);
    if (capital && !(word.entry->kinds & Brand))
        m_value.upperAt(word.begin);
}

// Letters after a number are small when they are an ordinal, a decade or a unit (42nd, 1920s,
// 10am), otherwise capitals (Suite 12C, 221B); letters before digits make a code (MP3, SW1A).
void WordWriter::writeAlphanumeric(const Word& word)
{
    if (word.digitFirst) {
        qsizetype letters = word.begin;
        while (letters < word.stemEnd && m_value.text()[letters].isDigit())
            ++letters;
        bool onlyLetters = true;
        for (qsizetype index = letters; index < word.stemEnd && onlyLetters; ++index)
            onlyLetters = !m_value.text()[index].isDigit();
        if (letters == word.stemEnd
            || (onlyLetters && (m_value.kindsAt(letters, word.stemEnd) & (NumberSuffix | Unit))))
            return;
    }
    m_value.upperRange(word.begin, word.stemEnd);
}

void WordWriter::writeName(qsizetype index, bool capital, bool start)
{
    const Word& word = m_words[index];
    const Word* previous = index > 0 ? &m_words[index - 1] : nullptr;
    if (word.apostrophe >= 0) {
        const QStringView before = m_value.lowered(word.begin, word.apostrophe);
        if (before == u"o") { // O'Brien, O'Neill: always a name
            m_value.upperAt(word.begin);
            m_value.upperAt(word.apostrophe + 1);
            return;
        }
        if (m_value.kindsAt(word.begin, word.apostrophe) & Elision) { // L'Oréal, but rue de l'Hôpital
            if (start)
                m_value.upperAt(word.begin);
            if (!m_sentence)
                m_value.upperAt(word.apostrophe + 1);
            return;
        }
        if (capital)
            capitaliseFirst(word, word.begin, word.apostrophe, previous);
        return;
    }
    const QStringView lower = stem(word);
    // Bitwise, not short-circuit: a word's length and first letters are as good as random.
    if (((lower.size() >= 4) & (lower[0] == u'm') & (lower[lower.size() > 1 ? 1 : 0] == u'c')) && lower[2].isLetter()) { // McCarthy
        m_value.upperAt(word.begin);
        m_value.upperAt(word.begin + 2);
        return;
    }
    if (capital)
        capitaliseFirst(word, word.begin, word.stemEnd, previous);
}

void WordWriter::capitaliseFirst(const Word& word, qsizetype begin, qsizetype end, const Word* previous)
{
    const QStringView lower = m_value.lowered(begin, end);
    // Irish keeps the h put before a vowel after Ó, Ní, Uí small: Ó hUiginn.
    const quint32 previousKinds = previous ? previous->kinds() : 0;
    if ((previousKinds & IrishParticle) && lower.size() >= 2 && lower[0] == u'h' && isIrishVowel(lower[1].unicode())
        && word.joiner == 0) {
        m_value.upperAt(begin + 1);
        return;
    }
    const bool dutchIJ = lower.size() >= 2 && ((lower[0] == u'i') & (lower[1] == u'j')); // IJzendijke
    m_value.upperAt(begin, Value::TitleCase);
    if (dutchIJ)
        m_value.upperAt(begin + 1);
}

// A Roman numeral after a word; one that is also a word (Xi, mix, di) only after a name of
// kings or popes or a numbered word, as in Sentence case every numeral.
bool WordWriter::isNumeralOfRomanLetters(qsizetype index) const
{
    const Word& word = m_words[index];
    if (index == 0 || word.hasDigit || word.joiner != 0 || word.apostrophe >= 0)
        return false;
    const Word& previous = m_words[index - 1];
    if (previous.hasDigit || !isRomanNumeral(stem(word)))
        return false;
    const bool ambiguous = word.stemEnd - word.begin == 1 || (word.kinds() & AmbiguousNumeral);
    if (m_sentence || ambiguous)
        return previous.kinds() & (RegnalName | NumberedWord);
    return true;
}

} // namespace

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
    const QChar* text = m_text.constData() + begin;
    QChar* out = m_outData + begin;
    for (qsizetype offset = 0; offset < form.size(); ++offset) {
        const char16_t wanted = form[offset].unicode();
        const char16_t had = text[offset].unicode();
        // Without a branch on the letter case of the text, which changes from value to value.
        const bool sameLetter = (wanted | had) < 128 ? (wanted == had) | (((wanted | 0x20) == (had | 0x20)) & IsLetterCode(wanted))
                                                     : wanted == had || QChar::toLower(wanted) == QChar::toLower(had);
        out[offset] = QChar(sameLetter ? wanted : out[offset].unicode());
    }
}

void WriteWords(Value& value)
{
    WordWriter(value).run();
}

} // namespace smartcase
