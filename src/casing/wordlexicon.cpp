#include "wordlexicon.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstring>

// A static library's resources are only linked in when something refers to them; this call does.
static void InitWordListResources()
{
    Q_INIT_RESOURCE(smartcase_wordlists);
}

namespace {

struct ListKinds {
    const char* file;
    quint32 kinds;
};

constexpr ListKinds lists[] = {
    {"acronyms.txt", WrittenForm},
    {"brands.txt", WrittenForm | Brand},
    {"macnames.txt", WrittenForm},
    {"apostrophenames.txt", WrittenForm},
    {"calendar.txt", WrittenForm},
    {"legalforms.txt", WrittenForm | LegalForm},
    {"legalformsatend.txt", LegalFormAtEnd},
    {"particles.txt", Particle},
    {"particlenames.txt", Phrase},
    {"phrases.txt", Phrase},
    {"titlesmallwords.txt", SmallWord},
    {"abbreviations.txt", WrittenForm | Abbreviation},
    {"honorifics.txt", Honorific},
    {"regnalnames.txt", RegnalName},
    {"numberedwords.txt", NumberedWord},
    {"ambiguousnumerals.txt", AmbiguousNumeral},
    {"compasspoints.txt", CompassPoint},
    {"streetwords.txt", StreetWord},
    {"numbersuffixes.txt", NumberSuffix},
    {"units.txt", Unit},
    {"hyphenprefixes.txt", HyphenPrefix},
    {"contractions.txt", Contraction},
    {"elisions.txt", Elision},
    {"irishparticles.txt", IrishParticle},
    {"websuffixes.txt", WebSuffix},
};

// Typographic apostrophes are keyed as the plain one, as the lists write them.
QString keyOf(const QString& written)
{
    QString key = written.toLower();
    key.replace(QChar(0x2019), QChar(u'\''));
    return key;
}

} // namespace

QString WordListFolder()
{
    return QStringLiteral(":/velquor/casing/wordlists/");
}

const WordLexicon& WordLexicon::instance()
{
    static const WordLexicon lexicon;
    return lexicon;
}

WordLexicon::WordLexicon()
{
    InitWordListResources();
    QHash<QString, WordEntry> words;
    for (const ListKinds& list : lists) {
        ListFile file{WordListFolder() + QLatin1StringView(list.file), 0};
        QFile in(file.path);
        if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
            for (const QString& line : lines) {
                const QString written = line.trimmed();
                if (written.isEmpty() || written.startsWith(u'#'))
                    continue;
                const QString key = keyOf(written);
                WordEntry& entry = words[key];
                entry.kinds |= list.kinds;
                if ((list.kinds & (WrittenForm | LegalFormAtEnd | Phrase)) && entry.written.isEmpty())
                    entry.written = written;
                if (list.kinds & Phrase) {
                    const qsizetype space = key.indexOf(u' ');
                    if (space > 0)
                        words[key.left(space)].kinds |= PhraseStart;
                }
                ++file.entries;
            }
        }
        m_files.push_back(file);
    }

    size_t capacity = 64;
    while (capacity < size_t(words.size()) * 2)
        capacity *= 2;
    m_slots.resize(capacity);
    m_filter.resize((size_t(1) << filterBits) / 64);
    for (auto word = words.cbegin(); word != words.cend(); ++word) {
        const quint32 hash = hashOf(word.key());
        m_filter[filterIndex(hash) / 64] |= quint64(1) << (filterIndex(hash) % 64);
        size_t index = hash & (capacity - 1);
        while (m_slots[index].hash != 0)
            index = (index + 1) & (capacity - 1);
        m_slots[index] = {hash, quint32(m_keys.size()), quint32(word.key().size()), quint32(m_entries.size())};
        m_keys.append(word.key());
        m_entries.push_back(word.value());
    }
}

const WordEntry* WordLexicon::findHashed(QStringView key, quint32 hash) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t index = hash & mask;; index = (index + 1) & mask) {
        const Slot& slot = m_slots[index];
        if (slot.hash == 0)
            return nullptr;
        // memcmp compares short keys in a few wide loads, where a loop would end at a different
        // unit for every key.
        if (slot.hash == hash && slot.keyLength == key.size()
            && std::memcmp(key.data(), m_keys.constData() + slot.keyOffset, size_t(key.size()) * sizeof(QChar)) == 0)
            return &m_entries[slot.entry];
    }
}

quint32 WordLexicon::kindsOf(QStringView key) const
{
    const WordEntry* entry = find(key);
    return entry ? entry->kinds : 0;
}
