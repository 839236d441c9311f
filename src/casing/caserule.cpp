/*
 * Rewrites one value in a mode, with either the stored rule or smart capitals, then restores
 * listed words in Proper and Sentence case. The constructor lowers the keep list once; apply
 * returns a mixed-case value unchanged first when onlyUniformCase is set.
 */
#include "caserule.h"

#include "caserules.h"
#include "smartvalue.h"

namespace {

bool isWordCharacterAt(const QString& text, qsizetype index)
{
    // Outside the text counts as no word character, so a match at either end stands whole; a low
    // surrogate steps back to read its full pair.
    if (index < 0 || index >= text.size())
        return false;
    qsizetype span = 1;
    if (text.at(index).isLowSurrogate() && index > 0 && text.at(index - 1).isHighSurrogate())
        --index;
    return smartcase::IsWordCharacter(smartcase::CodePointAt(text, index, &span));
}

} // namespace

bool HasMixedCase(const QString& text)
{
    bool upper = false;
    bool lower = false;
    // Stops once both kinds are seen; span skips a surrogate pair as one character.
    for (qsizetype index = 0, span = 1; index < text.size() && !(upper && lower); index += span) {
        const char32_t code = smartcase::CodePointAt(text, index, &span);
        upper = upper || QChar::isUpper(code);
        lower = lower || QChar::isLower(code);
    }
    return upper && lower;
}

QString SmartCapitals(CaseMode mode, const QString& text)
{
    if (mode == CaseMode::Upper || mode == CaseMode::Lower || text.isEmpty())
        return ApplyStoredRule(mode, text);
    smartcase::Value value(text, mode == CaseMode::Sentence);
    smartcase::WriteWords(value);
    return value.takeResult();
}

CaseRule::CaseRule(CaseMode mode, CaseOptions options) : m_mode(mode), m_options(std::move(options))
{
    for (const QString& word : m_options.keepAsWritten) {
        const QString lowered = LowerCase(word);
        // Entries blank after trimming are dropped; each kept one pairs its lowered key with its
        // written form.
        if (!lowered.trimmed().isEmpty())
            m_kept.push_back({lowered, word});
    }
}

bool CaseRule::leavesAlone(const QString& text) const
{
    return m_options.onlyUniformCase && HasMixedCase(text);
}

QString CaseRule::apply(const QString& text) const
{
    if (leavesAlone(text))
        return text;
    QString result = m_options.smartCapitals ? SmartCapitals(m_mode, text) : ApplyStoredRule(m_mode, text);
    if (!m_kept.empty() && (m_mode == CaseMode::Proper || m_mode == CaseMode::Sentence))
        result = writeKeptWords(text, std::move(result));
    return result;
}

// Matches ignore letter case through the one-to-one lower-case mapping, so a match always has
// the listed word's length; the guard on the length stays for a list word the mapping changes.
QString CaseRule::writeKeptWords(const QString& original, QString result) const
{
    const QString lowered = LowerCase(original);
    for (const KeptWord& kept : m_kept) {
        if (kept.written.size() != kept.lowered.size())
            continue;
        // Matches found in the lowered original index the equal-length result directly. Keeping
        // "NASA" in "nasa nasal": at 0 the unit at 4 is a space, so it is written; at 5 the unit
        // at 9 is "l", so it is skipped.
        for (qsizetype at = lowered.indexOf(kept.lowered); at >= 0; at = lowered.indexOf(kept.lowered, at + 1)) {
            const qsizetype end = at + kept.lowered.size();
            if (isWordCharacterAt(original, at - 1) || isWordCharacterAt(original, end))
                continue;
            result.replace(at, kept.written.size(), kept.written);
        }
    }
    return result;
}
