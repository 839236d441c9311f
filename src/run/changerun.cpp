#include "changerun.h"

#include "changejournal.h"
#include "changereport.h"
#include "changeworker.h"
#include "form2.h"
#include "guardedhandler.h"
#include "listrewriters.h"
#include "programend.h"
#include "prompts.h"
#include "schemabrowser.h"
#include "windowpointer.h"
#include "windowrun.h"

#include <QCoreApplication>

namespace {

// Rows the run meant to change that still hold their old text: the preview is read again.
bool LeftRowsUnchanged(const ChangeResult& result)
{
    return result.outcome == ChangeResult::Outcome::Stopped || result.counts.refused > 0
           || result.counts.changedMeanwhile > 0;
}

}  // namespace

void ChangeRun(Form2& window, UndoRecord& lastChange)
{
    GuardedHandler handler(QStringLiteral("Form2.PushButton1_Click"), &window);
    if (!handler.test(104, [&] { return window.fieldList().count() > 0; })) {
        handler.step(212, [&] { AppPrompts().information(&window, QStringLiteral("Please select a field.")); });
        return;
    }
    const InputHold::Scope hold(window.inputHold());
    WindowPointer* pointer = window.pointer();
    pointer->set(PointerKind::Busy);
    // Whatever ends the run early leaves the window as it was before it started.
    auto restore = [&] {
        pointer->set(PointerKind::Default);
        window.setProgress(0);
    };

    // The run keeps the table, field and mode it started with.
    ChangeTarget target;
    const bool local = window.details().localConnection;
    const int openLine = local ? 116 : 118;
    std::optional<CaseMode> mode;
    if (!handler.step(120, [&] {
            target.table = SelectedTable(window.tableList());
            target.field = window.fieldList().selectedText();
        })
        || !handler.step(144, [&] {
               mode = ModeFromCaption(window.modeCaption());
               if (!mode)
                   throw Failure(QStringLiteral("No case mode is chosen."));
           })) {
        restore();
        return;
    }
    target.mode = *mode;
    target.options = window.caseOptions();

    const ConnectionDetails details = window.details();
    // The new run replaces the undo of the last, whatever it comes to, also after a restart.
    lastChange = UndoRecord();
    ChangeJournal::supersedeAll(ChangeJournalFolder());
    window.setUndoOffer({});
    auto worker = std::make_unique<ChangeWorker>(details, target);
    ChangeResult result;
    if (!RunWhileWindowAnswers(window, worker, handler, target.mode, result))
        return;
    lastChange = std::move(result.undo);
    window.setUndoOffer(UndoOfferFor(lastChange));
    if (result.outcome == ChangeResult::Outcome::Failed) {
        // Reaching the database failed, or the connection was lost: reported once, and the
        // window is left as it was.
        handler.report(result.failure, FailureLine(result.stage, openLine, target.mode));
        restore();
        return;
    }

    pointer->set(PointerKind::Default);
    window.setProgress(0);
    QCoreApplication::processEvents();
    if (ProgramEnding())
        return;
    auto rewritePreview = [&] {
        if (LeftRowsUnchanged(result)) {
            handler.step(RewriteLine(target.mode),
                         [&] { ListPreview(window.previewList(), details, target.table, target.field); });
        } else {
            handler.step(RewriteLine(target.mode), [&] { RewriteList(target.rule(), window.previewList()); });
        }
    };
    const QString counts = CountsDetailText(result.counts);
    if (result.givenUp) {
        // The server has not ended the cancelled statement yet: "Stopped." is said at once, and
        // the preview is read afterwards.
        handler.step(210, [&] { AppPrompts().information(&window, StoppedText(result.counts.changed), counts); });
        if (!ProgramEnding())
            rewritePreview();
        return;
    }
    rewritePreview();
    if (ProgramEnding())
        return;
    if (result.outcome == ChangeResult::Outcome::Stopped) {
        handler.step(210, [&] { AppPrompts().information(&window, StoppedText(result.counts.changed), counts); });
        return;
    }
    if (result.counts.refused > 0) {
        handler.step(210, [&] {
            AppPrompts().information(&window, RefusalSummaryText(result.counts.refused, result.unshownMessages));
        });
    }
    handler.step(210, [&] { AppPrompts().information(&window, QStringLiteral("Done."), counts); });
}
