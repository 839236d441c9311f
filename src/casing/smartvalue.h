#pragma once

// Internal to the Smart capitals rule: the value being rewritten, split into tokens and words.

#include "wordlexicon.h"

#include <QString>
#include <QVarLengthArray>

namespace smartcase {

// A run of letters, digits and marks inside a token, with the apostrophes between its letters.
struct Word {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype stemEnd = 0;          // end without a possessive or contraction ending ('s, 't)
    qsizetype apostrophe = -1;      // the first apostrophe inside the stem
    const WordEntry* entry = nullptr; // the stem's entry in the word lists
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

    quint32 kinds() const { return entry ? entry->kinds : 0; }
};

class Value {
public:
    Value(const QString& text, bool sentenceCase);

    QString result() const { return m_out; }

    // Case mapping of the original text into the result, one code point at a time; a mapping
    // that would change the number of code units is not applied.
    void upperAt(qsizetype index);
    void upperRange(qsizetype begin, qsizetype end);
    void restoreRange(qsizetype begin, qsizetype end);
    void writeForm(qsizetype begin, QStringView form);

    QStringView lowered(qsizetype begin, qsizetype end) const { return QStringView(m_out).mid(begin, end - begin); }
    QStringView text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }
    bool mixedCase() const { return m_mixed; }
    bool sentenceCase() const { return m_sentence; }

    QVarLengthArray<Word, 24> words;

private:
    void lowerAll();
    void markFinalSigmas();
    void split();
    void splitToken(qsizetype begin, qsizetype end, bool titleStart, bool sentenceStart,
                    bool& nextTitleStart, bool& nextSentenceStart);
    bool writtenSmallAsAddress(qsizetype begin, qsizetype end) const;

    const QString& m_text;
    QString m_out;
    bool m_sentence;
    bool m_turkish = false;
    bool m_mixed = false;
};

// Decides and writes the capitals of every word not yet written by a token rule.
void WriteWords(Value& value);

char32_t CodePointAt(QStringView text, qsizetype index, qsizetype* span);
bool IsWordCharacter(char32_t code);
bool IsApostrophe(char16_t unit);

} // namespace smartcase
