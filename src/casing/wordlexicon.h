#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// What the word lists say about one word; a word can stand in several lists.
enum WordKind : quint32 {
    WrittenForm = 1u << 0,      // acronyms, brands, Mac names, D' names, days and months
    Brand = 1u << 1,            // keeps its small first letter even where a capital is due
    LegalForm = 1u << 2,
    LegalFormAtEnd = 1u << 3,   // written form only as the value's last word
    Particle = 1u << 4,
    PhraseStart = 1u << 5,      // first word of a two-word form
    Phrase = 1u << 6,           // a whole two-word form, keyed "first second"
    SmallWord = 1u << 7,
    Abbreviation = 1u << 8,     // keyed with its full stops; never ends a sentence
    Honorific = 1u << 9,
    RegnalName = 1u << 10,
    NumberedWord = 1u << 11,
    AmbiguousNumeral = 1u << 12,
    CompassPoint = 1u << 13,
    StreetWord = 1u << 14,
    NumberSuffix = 1u << 15,    // letters joined to a number and written small: 42nd, 1920s, 10am
    Unit = 1u << 21,            // a unit, written small after a number joined or not: 5 kg, 5kg
    HyphenPrefix = 1u << 16,
    Contraction = 1u << 17,
    Elision = 1u << 18,
    IrishParticle = 1u << 19,
    WebSuffix = 1u << 20,
};

struct WordEntry {
    quint32 kinds = 0;
    QString written; // the form to write, for the kinds that have one
};

// The Smart capitals word lists, read once from the compiled-in resources and looked up by
// the lower-case word without copying it.
class WordLexicon {
public:
    static const WordLexicon& instance();

    // No key is longer; a look-up with a padded key reads this many units from its start.
    static constexpr qsizetype maxKeyLength = 16;

    const WordEntry* find(QStringView lowerCaseKey) const;
    quint32 kindsOf(QStringView lowerCaseKey) const;
    // The entry of a lower-case key that has maxKeyLength units readable from its start (those
    // past its size are ignored), or an entry with no kinds. Without a branch on the answer:
    // whether a word is listed changes from word to word.
    const WordEntry& entryOf(const char16_t* paddedKey, qsizetype size) const;

    // The resource files the lists were read from, and how many entries each gave.
    struct ListFile {
        QString path;
        int entries = 0;
    };
    const std::vector<ListFile>& listFiles() const { return m_files; }

private:
    WordLexicon();

    // A key's units, zero past its size.
    struct Key {
        quint64 words[maxKeyLength / 4] = {};
        bool operator==(const Key& other) const;
    };
    static Key keyOf(const char16_t* paddedKey, qsizetype size);
    quint64 hashOf(const Key& key, qsizetype size) const;
    size_t rowOf(quint64 hash, quint32 displacement) const;
    bool placeKeys(const std::vector<Key>& keys, const std::vector<qsizetype>& sizes);

    // A perfect hash: every key has a row of its own, found through its bucket's displacement,
    // so a look-up reads one row whether the key is listed or not.
    quint64 m_seed = 0;
    std::vector<quint16> m_displacements; // one a bucket
    std::vector<Key> m_rows;
    std::vector<quint32> m_rowEntries;    // the entry's index and, above bit 16, the key's size
    std::vector<WordEntry> m_entries;     // the first has no kinds: the entry of every other word
    std::vector<ListFile> m_files;
};

// The resource folder that holds the word lists.
QString WordListFolder();
