/*
 * Reads the word lists from the compiled-in resources once, merges the kinds of every list that
 * names a word into one entry per lower-case key, and builds a perfect hash over those keys so
 * that a look-up reads a single row. The constructor gathers the lists into a QHash and turns each
 * key into a fixed-width Key. It then tries seeds from 1 upwards until placeKeys gives every key a
 * row of its own. find, kindsOf and entryOf rebuild the Key, hash it with the same seed, follow
 * the bucket's displacement to a row, and compare that row's key and size. A word that is not
 * listed falls to entry 0, which has no kinds.
 */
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

// Pairs a list file with the kinds that every word in it is given.
struct ListKinds {
    const char* file;
    quint32 kinds;
};

// Order matters: the written form is taken from the first list in this order that names a word and
// carries WrittenForm, LegalFormAtEnd or Phrase. A word in both acronyms.txt and brands.txt keeps
// the acronyms spelling, while still gaining Brand.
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
QString listKeyOf(const QString& written)
{
    QString key = written.toLower();
    key.replace(QChar(0x2019), QChar(u'\''));
    return key;
}

} // namespace

// Ends in a slash, because the list file names are appended to it directly.
QString WordListFolder()
{
    return QStringLiteral(":/velquor/casing/wordlists/");
}

const WordLexicon& WordLexicon::instance()
{
    // Built on the first call, and once only; every later call shares the same tables.
    static const WordLexicon lexicon;
    return lexicon;
}

WordLexicon::WordLexicon()
{
    InitWordListResources();
    QHash<QString, WordEntry> words;
    for (const ListKinds& list : lists) {
        // A file that cannot be opened is still recorded, with 0 entries.
        ListFile file{WordListFolder() + QLatin1StringView(list.file), 0};
        QFile in(file.path);
        if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
            for (const QString& line : lines) {
                const QString written = line.trimmed();
                if (written.isEmpty() || written.startsWith(u'#'))
                    continue;
                const QString key = listKeyOf(written);
                // Creates the entry on first sight, so a word named by several lists ORs all their
                // kinds into one entry.
                WordEntry& entry = words[key];
                entry.kinds |= list.kinds;
                if ((list.kinds & (WrittenForm | LegalFormAtEnd | Phrase)) && entry.written.isEmpty())
                    entry.written = written;
                if (list.kinds & Phrase) {
                    // For a phrase such as "first second", the key "first" gains PhraseStart,
                    // creating an entry with only that kind if no list names the word alone. A
                    // space at position 0 is not taken as a split.
                    const qsizetype space = key.indexOf(u' ');
                    if (space > 0)
                        words[key.left(space)].kinds |= PhraseStart;
                }
                // Counts every non-comment line, including lines that only add kinds to a word
                // already seen.
                ++file.entries;
            }
        }
        m_files.push_back(file);
    }

    std::vector<Key> keys;
    std::vector<qsizetype> sizes;
    // Entry 0 is the answer for every unlisted word. Each kept word's entry is pushed in the same
    // order as its key, so key i belongs to m_entries[i + 1].
    m_entries.push_back(WordEntry());
    for (auto word = words.cbegin(); word != words.cend(); ++word) {
        // Longer keys cannot fit the 16-unit Key, so they could never be found.
        if (word.key().size() > maxKeyLength) {
            qWarning("Smart capitals: the word list key \"%s\" is longer than %d units and is left out",
                     qPrintable(word.key()), int(maxKeyLength));
            continue;
        }
        char16_t padded[maxKeyLength] = {};
        std::copy_n(word.key().utf16(), word.key().size(), padded);
        keys.push_back(keyOf(padded, word.key().size()));
        sizes.push_back(word.key().size());
        m_entries.push_back(word.value());
    }
    // placeKeys reassigns all of its tables on each try, so a failed seed leaves nothing behind.
    for (m_seed = 1; !placeKeys(keys, sizes); ++m_seed) {
    }
}

inline bool WordLexicon::Key::operator==(const Key& other) const
{
    // Combines all four words before testing, rather than stopping at the first difference.
    return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) | (words[2] ^ other.words[2])
            | (words[3] ^ other.words[3]))
           == 0;
}

inline WordLexicon::Key WordLexicon::keyOf(const char16_t* paddedKey, qsizetype size)
{
    // The first `size` units of this are all ones, the others zero.
    static constexpr char16_t keep[2 * maxKeyLength] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                        0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    Key key;
    Key mask;
    std::memcpy(key.words, paddedKey, sizeof key.words);
    // keep holds sixteen ones followed by sixteen zeros. Starting at 16 - size gives exactly
    // `size` ones, then zeros: for size 3 it reads units 13 to 28, which is three ones and
    // thirteen zeros. Units past the key are therefore cleared whatever the buffer holds.
    std::memcpy(mask.words, keep + maxKeyLength - (size < maxKeyLength ? size : maxKeyLength), sizeof mask.words);
    for (size_t index = 0; index < std::size(key.words); ++index)
        key.words[index] &= mask.words[index];
    return key;
}

inline quint64 WordLexicon::hashOf(const Key& key, qsizetype size) const
{
    // The seed and the size both enter every hash, so a new seed reshuffles all buckets and rows,
    // and keys of different lengths hash apart.
    quint64 hash = (m_seed + quint64(size)) * 0x9E3779B97F4A7C15u;
    hash ^= key.words[0] * 0xC2B2AE3D27D4EB4Fu;
    hash ^= key.words[1] * 0x165667B19E3779F9u;
    hash ^= key.words[2] * 0xD6E8FEB86659FD93u;
    hash ^= key.words[3] * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 31;
    hash *= 0xBF58476D1CE4E5B9u;
    return hash ^ (hash >> 29);
}

// The bucket is taken from the hash's high half and the row from its low half and the bucket's
// displacement; both by multiplying, not dividing, into their range.
inline size_t WordLexicon::rowOf(quint64 hash, quint32 displacement) const
{
    const quint32 mixed = quint32(hash) ^ (displacement * 0x9E3779B9u);
    // Maps the 32-bit value onto [0, rows): with mixed 0x80000000 and 10 rows, (0x80000000 × 10)
    // >> 32 gives row 5.
    return size_t((quint64(mixed) * m_rows.size()) >> 32);
}

// Gives every key a row of its own, the buckets with the most keys first; false when some bucket
// finds no displacement, and another seed is to be tried.
bool WordLexicon::placeKeys(const std::vector<Key>& keys, const std::vector<qsizetype>& sizes)
{
    const size_t count = keys.size();
    // About four keys to a bucket, with slack rows over the key count. For 1000 keys that is 250
    // buckets and 1251 rows; with no keys, one bucket and one row.
    const size_t buckets = std::max<size_t>(1, count / 4);
    m_rows.assign(count + count / 4 + 1, Key());
    m_rowEntries.assign(m_rows.size(), 0);
    m_displacements.assign(buckets, 0);
    std::vector<quint64> hashes(count);
    std::vector<std::vector<size_t>> members(buckets);
    for (size_t index = 0; index < count; ++index) {
        hashes[index] = hashOf(keys[index], sizes[index]);
        // Same bucket formula as entryOf, using the hash's high 32 bits, so both sides land in the
        // same bucket.
        members[size_t(((hashes[index] >> 32) * buckets) >> 32)].push_back(index);
    }
    std::vector<size_t> order(buckets);
    for (size_t bucket = 0; bucket < buckets; ++bucket)
        order[bucket] = bucket;
    // Large buckets are placed while most rows are still free. The stable sort keeps ties in
    // bucket order, so the same seed always gives the same layout.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t one, size_t other) { return members[one].size() > members[other].size(); });
    std::vector<bool> taken(m_rows.size());
    for (size_t bucket : order) {
        quint32 displacement = 0;
        std::vector<size_t> rows;
        // A displacement fits only if every member lands on a free row and no two members share a
        // row. Displacements beyond what a quint16 stores end this seed.
        for (;; ++displacement) {
            if (displacement > 0xFFFF)
                return false;
            rows.clear();
            for (size_t member : members[bucket]) {
                const size_t row = rowOf(hashes[member], displacement);
                if (taken[row] || std::find(rows.begin(), rows.end(), row) != rows.end())
                    break;
                rows.push_back(row);
            }
            if (rows.size() == members[bucket].size())
                break;
        }
        m_displacements[bucket] = quint16(displacement);
        for (size_t position = 0; position < rows.size(); ++position) {
            const size_t member = members[bucket][position];
            taken[rows[position]] = true;
            m_rows[rows[position]] = keys[member];
            // The low 16 bits hold member + 1, because entry 0 is the empty one. The high bits
            // hold the key's size. Rows left empty keep a zero Key and a zero entry, so they lead
            // to entry 0.
            m_rowEntries[rows[position]] = quint32(member + 1) | quint32(sizes[member]) << 16;
        }
    }
    return true;
}

const WordEntry& WordLexicon::entryOf(const char16_t* paddedKey, qsizetype size) const
{
    const Key key = keyOf(paddedKey, size);
    const quint64 hash = hashOf(key, size);
    const size_t bucket = size_t(((hash >> 32) * m_displacements.size()) >> 32);
    const size_t row = rowOf(hash, m_displacements[bucket]);
    const quint32 rowEntry = m_rowEntries[row];
    // Bitwise, not short-circuit, and the index masked rather than chosen: no branch on the answer.
    const bool listed = (m_rows[row] == key) & (qsizetype(rowEntry >> 16) == size);
    // 0u - 1 is all ones and keeps the index; 0u - 0 is zero and selects m_entries[0].
    return m_entries[(rowEntry & 0xFFFF) & (0u - quint32(listed))];
}

const WordEntry* WordLexicon::find(QStringView key) const
{
    // Too long to be listed; checking here also keeps the copy inside the 16-unit buffer.
    if (key.size() > maxKeyLength)
        return nullptr;
    char16_t padded[maxKeyLength] = {};
    std::copy_n(key.utf16(), key.size(), padded);
    const WordEntry& entry = entryOf(padded, key.size());
    // A key that reaches entry 0, whether it is unlisted or an empty row, gives null rather than
    // an entry with no kinds.
    return entry.kinds != 0 ? &entry : nullptr;
}

quint32 WordLexicon::kindsOf(QStringView key) const
{
    const WordEntry* entry = find(key);
    return entry ? entry->kinds : 0;
}
