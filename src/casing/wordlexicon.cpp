#include "wordlexicon.h"

#include <QFile>

#include <algorithm>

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

// FNV-1a over the UTF-16 units: the keys are short and the lists fixed, so a cheap hash does.
quint32 hashOf(QStringView key)
{
    quint32 hash = 2166136261u;
    for (QChar unit : key)
        hash = (hash ^ unit.unicode()) * 16777619u;
    return hash | 1u;
}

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
    m_slots.resize(1024);
    m_hashes.resize(1024);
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
                WordEntry& entry = insert(key);
                entry.kinds |= list.kinds;
                if ((list.kinds & (WrittenForm | LegalFormAtEnd | Phrase)) && entry.written.isEmpty())
                    entry.written = written;
                if (list.kinds & Phrase) {
                    const qsizetype space = key.indexOf(u' ');
                    if (space > 0)
                        insert(key.left(space)).kinds |= PhraseStart;
                }
                ++file.entries;
            }
        }
        m_files.push_back(file);
    }
}

WordEntry& WordLexicon::insert(const QString& key)
{
    if ((m_used + 1) * 2 > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    const quint32 hash = hashOf(key);
    for (size_t index = hash & mask;; index = (index + 1) & mask) {
        Slot& slot = m_slots[index];
        if (m_hashes[index] == 0) {
            slot.key = key;
            m_hashes[index] = hash;
            ++m_used;
            return slot.entry;
        }
        if (m_hashes[index] == hash && slot.key == key)
            return slot.entry;
    }
}

void WordLexicon::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    m_hashes.assign(m_slots.size(), 0);
    m_used = 0;
    for (Slot& slot : old) {
        if (!slot.key.isNull())
            insert(slot.key) = std::move(slot.entry);
    }
}

const WordEntry* WordLexicon::find(QStringView key) const
{
    const size_t mask = m_slots.size() - 1;
    const quint32 hash = hashOf(key);
    for (size_t index = hash & mask;; index = (index + 1) & mask) {
        const quint32 stored = m_hashes[index];
        if (stored == 0)
            return nullptr;
        const Slot& slot = m_slots[index];
        if (stored == hash && slot.key.size() == key.size()
            && std::equal(key.begin(), key.end(), slot.key.constBegin()))
            return &slot.entry;
    }
}

quint32 WordLexicon::kindsOf(QStringView key) const
{
    const WordEntry* entry = find(key);
    return entry ? entry->kinds : 0;
}
