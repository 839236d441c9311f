#pragma once

#include <QString>

#include <optional>

// The four case modes a change run can apply.
enum class CaseMode { Upper, Lower, Proper, Sentence };

// Finds the mode named by a mode list caption: the first of the words "upper", "lower",
// "proper", "sentence" (in that order) that the caption contains, in any letter case.
std::optional<CaseMode> ModeFromCaption(const QString& caption);
