/*
 * Maps a mode list caption to a case mode by searching it for four fixed words.
 */
#include "casemode.h"

#include "caserules.h"

#include <array>
#include <utility>

std::optional<CaseMode> ModeFromCaption(const QString& caption)
{
    static constexpr std::array<std::pair<QLatin1StringView, CaseMode>, 4> words{{
        {QLatin1StringView("upper"), CaseMode::Upper},
        {QLatin1StringView("lower"), CaseMode::Lower},
        {QLatin1StringView("proper"), CaseMode::Proper},
        {QLatin1StringView("sentence"), CaseMode::Sentence},
    }};

    const QString lowered = LowerCase(caption);
    for (const auto& [word, mode] : words) {
        // The caption was lower-cased, so this case-sensitive search matches any letter case;
        // array order decides, so "Upper, not lower" gives Upper.
        if (lowered.contains(word, Qt::CaseSensitive))
            return mode;
    }
    return std::nullopt;
}
