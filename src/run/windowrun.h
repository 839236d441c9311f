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

// Runs the worker while the window answers: the bar moves and the words beside it say how many
// rows of how many are done and about how long is left, refusals are reported in order (the run
// waits while a report is shown), "Start Changing" reads "Stop" and stops it, and closing the
// program cancels the statement in flight. A statement the server does not end within a second
// of Stop is given up: the window goes on with what the committed batches did (`result` says
// Stopped) while the worker's thread ends by itself, committing nothing more. Fills `result`
// and returns true when the run has ended or was given up; false when the program is ending,
// the worker then let go.
bool RunWhileWindowAnswers(Form2& window, std::unique_ptr<ChangeWorker>& worker, GuardedHandler& handler,
                           CaseMode mode, ChangeResult& result);

// What "Undo Last Change" and "Save Change Log..." offer for the record kept after a run.
UndoOffer UndoOfferFor(const UndoRecord& record);

// At the window's start: the last change run's record, from its change log when it outlasted an
// earlier program (the window offers its undo for the same server, database, table and field).
void OfferLastChange(Form2& window, UndoRecord& lastChange);
