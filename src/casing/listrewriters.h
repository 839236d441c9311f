#pragma once

#include "casemode.h"
#include "caserule.h"
#include "entrylist.h"

// Each rewriter reads the entry count once, then rewrites every entry in order and writes it
// back even when its text is unchanged. A failure of the list passes to the caller and leaves
// that entry and the ones after it as they were.

void UpperCaseList(EntryList& list);
void LowerCaseList(EntryList& list);
void ProperCaseList(EntryList& list); // preview rule: only space, tab and carriage return separate words
void SentenceCaseList(EntryList& list);

// The rewriter that shows the given mode's result in the preview.
void RewriteList(CaseMode mode, EntryList& list);

// The rewriter for a rule: the mode's own rewriter when no option is chosen, otherwise the
// rule as a run stores it.
void RewriteList(const CaseRule& rule, EntryList& list);
