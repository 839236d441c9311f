#pragma once

#include "casemode.h"
#include "changeworker.h"
#include "undooffer.h"

#include <memory>

class Form2;
class GuardedHandler;

// What the change run and its undo share on the window's side: the step numbers their error
// reports give, running the worker while the window answers, and the undo the window offers.

// Line numbers of the mode-dependent steps: the statement sent, and the preview rewrite.
int ExecuteLine(CaseMode mode);
int RewriteLine(CaseMode mode);
int FailureLine(ChangeResult::Stage stage, int openLine, CaseMode mode);

// Runs the worker while the window answers: the bar moves, refusals are reported in order
// (the run waits while a report is shown), "Start Changing" reads "Stop" and stops it, and
// closing the program cancels the statement in flight. False when the program is ending; the
// worker is then let go.
bool RunWhileWindowAnswers(Form2& window, std::unique_ptr<ChangeWorker>& worker, GuardedHandler& handler,
                           CaseMode mode);

// What "Undo Last Change" offers for the record kept after a run.
UndoOffer UndoOfferFor(const UndoRecord& record);
