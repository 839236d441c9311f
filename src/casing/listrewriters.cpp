/*
 * Rewrites each entry of a list in place. Plain modes use the preview rules, and any chosen option
 * runs the full CaseRule per entry.
 */
#include "listrewriters.h"

#include "caserules.h"

namespace {

void rewriteEach(EntryList& list, QString (*rule)(const QString&))
{
    const qsizetype count = list.count();
    for (qsizetype index = 0; index < count; ++index)
        list.setText(index, rule(list.text(index)));
}

} // namespace

void UpperCaseList(EntryList& list)
{
    rewriteEach(list, UpperCase);
}

void LowerCaseList(EntryList& list)
{
    rewriteEach(list, LowerCase);
}

void ProperCaseList(EntryList& list)
{
    // The preview separators apply here, so a line feed does not start a capitalised word.
    rewriteEach(list, PreviewProperCase);
}

void SentenceCaseList(EntryList& list)
{
    rewriteEach(list, SentenceCase);
}

void RewriteList(CaseMode mode, EntryList& list)
{
    switch (mode) {
    case CaseMode::Upper:
        UpperCaseList(list);
        return;
    case CaseMode::Lower:
        LowerCaseList(list);
        return;
    case CaseMode::Proper:
        ProperCaseList(list);
        return;
    case CaseMode::Sentence:
        SentenceCaseList(list);
        return;
    }
}

void RewriteList(const CaseRule& rule, EntryList& list)
{
    const CaseOptions& options = rule.options();
    // With no option the mode's rewriter runs, so Proper takes the preview rule, not the stored
    // one apply would use.
    if (!options.smartCapitals && !options.onlyUniformCase && options.keepAsWritten.isEmpty()) {
        RewriteList(rule.mode(), list);
        return;
    }
    const qsizetype count = list.count();
    for (qsizetype index = 0; index < count; ++index)
        list.setText(index, rule.apply(list.text(index)));
}
