/*
 * Undoes the last run on the worker thread while the window keeps answering, then reports the
 * outcome as a run is reported. The record is moved into the worker, so `lastChange` is empty
 * while the undo runs. It is refilled from the worker's result, which holds what is still left to
 * undo. If the program ends during the undo, it stays empty and nothing more is shown. The preview
 * is always read again from the database, not rewritten in place.
 */
#include "undolastchange.h"

#include "changereport.h"
#include "form2.h"
#include "guardedhandler.h"
#include "programend.h"
#include "prompts.h"
#include "schemabrowser.h"
#include "windowpointer.h"
#include "windowrun.h"

#include <QCoreApplication>

void UndoLastChange(Form2& window, UndoRecord& lastChange)
{
    // Only a Ready offer qualifies, meaning a run found by key with rows left to undo, and only
    // while the window still shows that table and field.
    if (lastChange.isEmpty() || UndoOfferFor(lastChange).kind != UndoOffer::Kind::Ready || !window.showsUndoTarget())
        return;
    GuardedHandler handler(QStringLiteral("Form2.PushButton2_Click"), &window);
    const InputHold::Scope hold(window.inputHold());
    WindowPointer* pointer = window.pointer();
    pointer->set(PointerKind::Busy);

    const ChangeTarget target = lastChange.target();
    // Taken from the record's own connection, so a failure to open is reported against the
    // connection the run used.
    const int openLine = lastChange.details().localConnection ? 116 : 118;
    // Read before the record is moved out, because the counts text needs it afterwards.
    const qsizetype changedByValue = lastChange.changedByValue;
    // The record holds no password: the window's details reach the record's database.
    auto worker = std::make_unique<ChangeWorker>(window.details(), std::exchange(lastChange, UndoRecord()));
    window.setUndoOffer({});
    ChangeResult result;
    // False only when the program is ending; `lastChange` then stays empty.
    if (!RunWhileWindowAnswers(window, worker, handler, target.mode, result))
        return;
    // A finished undo has tried every row and its log is gone; a stopped or failed one leaves the
    // rest to undo.
    lastChange = std::move(result.undo);
    window.setUndoOffer(UndoOfferFor(lastChange));

    pointer->set(PointerKind::Default);
    window.setProgress(0);
    // A failed undo is reported once; its remaining rows are already back in `lastChange` and
    // offered.
    if (result.outcome == ChangeResult::Outcome::Failed) {
        handler.report(result.failure, FailureLine(result.stage, openLine, target.mode));
        return;
    }
    QCoreApplication::processEvents();
    if (ProgramEnding())
        return;
    const QString counts = UndoCountsDetailText(result.counts, changedByValue);
    auto readPreview = [&] {
        // The preview shows what the table holds now.
        handler.step(RewriteLine(target.mode),
                     [&] { ListPreview(window.previewList(), window.details(), target.table, target.field); });
    };
    // The statement the undo gave up on may still be running: the stopped box comes first, and the
    // preview is read afterwards.
    if (result.givenUp) {
        handler.step(210, [&] { AppPrompts().information(&window, StoppedUndoText(result.counts.changed), counts); });
        if (!ProgramEnding())
            readPreview();
        return;
    }
    readPreview();
    if (ProgramEnding())
        return;
    if (result.outcome == ChangeResult::Outcome::Stopped) {
        handler.step(210, [&] { AppPrompts().information(&window, StoppedUndoText(result.counts.changed), counts); });
        return;
    }
    // Refusals are summed up before the closing box; `unshownMessages` counts those not reported
    // one by one.
    if (result.counts.refused > 0) {
        handler.step(210, [&] {
            AppPrompts().information(&window, UndoRefusalSummaryText(result.counts.refused, result.unshownMessages));
        });
    }
    // Rows changed meanwhile are passed separately, because they were left as they were rather
    // than put back.
    handler.step(210, [&] {
        AppPrompts().information(&window, UndoneText(result.counts.changed, result.counts.changedMeanwhile), counts);
    });
}
