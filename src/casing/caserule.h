#pragma once

#include "casemode.h"

#include <QString>
#include <QStringList>

#include <vector>

// The choices that refine a case mode. With all of them off a rule gives exactly what
// ApplyStoredRule gives.
struct CaseOptions {
    // Proper and Sentence case follow the conventions a careful editor keeps: capitals inside
    // names (McCarthy, O'Brien), acronyms and legal forms (NASA, GmbH), small title words and
    // name particles, Roman numerals, codes (SW1A, 12C), web addresses in small letters,
    // Turkish dotted and dotless i, Greek final sigma, Dutch IJ, and in Sentence case a capital
    // for every sentence and line, the pronoun I and the names it recognises.
    bool smartCapitals = false;
    // A value that holds both capitals and small letters is left as it is, in every mode.
    bool onlyUniformCase = false;
    // Words that Proper and Sentence case write exactly as listed wherever one stands as a
    // whole word, whatever its letter case in the value.
    QStringList keepAsWritten;
};

// The rewriting of one mode with its options, built once for a run or a preview and then
// applied to each value. Like every case rule it never changes a value's length: it only maps
// characters one to one, and a mapping that would change the length is not applied.
class CaseRule {
public:
    explicit CaseRule(CaseMode mode, CaseOptions options = {});

    // The text the run stores for the value.
    QString apply(const QString& text) const;

    // True when the options leave the value as it stands (onlyUniformCase and a value with
    // both capitals and small letters); apply() then returns it unchanged.
    bool leavesAlone(const QString& text) const;

    CaseMode mode() const { return m_mode; }
    const CaseOptions& options() const { return m_options; }

private:
    QString writeKeptWords(const QString& original, QString result) const;

    struct KeptWord {
        QString lowered;
        QString written;
    };

    CaseMode m_mode;
    CaseOptions m_options;
    std::vector<KeptWord> m_kept;
};

// True when the text holds at least one capital and at least one small letter.
bool HasMixedCase(const QString& text);

// Smart capitals in the given mode (Upper and Lower case are not changed by them).
QString SmartCapitals(CaseMode mode, const QString& text);
