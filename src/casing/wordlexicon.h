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

    const WordEntry* find(QStringView lowerCaseKey) const
    {
        const quint32 hash = hashOf(lowerCaseKey);
        return mayHold(hash) ? findHashed(lowerCaseKey, hash) : nullptr;
    }
    quint32 kindsOf(QStringView lowerCaseKey) const;

    // The resource files the lists were read from, and how many entries each gave.
    struct ListFile {
        QString path;
        int entries = 0;
    };
    const std::vector<ListFile>& listFiles() const { return m_files; }

private:
    WordLexicon();

    // A hash of fixed cost: the length and the first two and last two units. A loop over the
    // whole key ends at a different point for every word, and that end is mispredicted on most
    // look-ups.
    static quint32 hashOf(QStringView key)
    {
        const qsizetype size = key.size();
        if (size == 0)
            return 1u;
        const quint32 head = key[0].unicode() | quint32(key[size > 1 ? 1 : 0].unicode()) << 16;
        const quint32 tail = key[size - 1].unicode() | quint32(key[size > 2 ? size - 2 : 0].unicode()) << 16;
        quint32 hash = head * 0x9E3779B1u ^ tail * 0x85EBCA77u ^ quint32(size) * 0xC2B2AE3Du;
        hash ^= hash >> 15;
        return hash | 1u;
    }
    static constexpr int filterBits = 15;
    static quint32 filterIndex(quint32 hash) { return hash >> (32 - filterBits); }
    bool mayHold(quint32 hash) const { return (m_filter[filterIndex(hash) / 64] >> (filterIndex(hash) % 64)) & 1; }
    const WordEntry* findHashed(QStringView key, quint32 hash) const;

    // Keys sit in one string and slots are 16 bytes, so a look-up reads little memory.
    struct Slot {
        quint32 hash = 0; // 0: empty
        quint32 keyOffset = 0;
        quint32 keyLength = 0;
        quint32 entry = 0;
    };
    std::vector<Slot> m_slots;
    // One bit for each value of a hash's top bits, set for the keys' hashes: most words are in
    // no list, and one bit tells so before the slots are read.
    std::vector<quint64> m_filter;
    QString m_keys;
    std::vector<WordEntry> m_entries;
    std::vector<ListFile> m_files;
};

// The resource folder that holds the word lists.
QString WordListFolder();
