#include "changerun.h"

#include "changereport.h"
#include "changeworker.h"
#include "form2.h"
#include "guardedhandler.h"
#include "listrewriters.h"
#include "programend.h"
#include "prompts.h"
#include "schemabrowser.h"
#include "windowpointer.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// Line numbers of the mode-dependent steps: the statement sent, and the preview rewrite.
int ExecuteLine(CaseMode mode)
{
    switch (mode) {
    case CaseMode::Upper: return 150;
    case CaseMode::Lower: return 158;
    case CaseMode::Proper: return 166;
    case CaseMode::Sentence: return 174;
    }
    return 150;
}

int RewriteLine(CaseMode mode)
{
    switch (mode) {
    case CaseMode::Upper: return 190;
    case CaseMode::Lower: return 194;
    case CaseMode::Proper: return 198;
    case CaseMode::Sentence: return 202;
    }
    return 190;
}

// How long the end of the program waits for a run's thread once its statement is cancelled.
constexpr int kEndWaitMilliseconds = 1500;

int FailureLine(ChangeResult::Stage stage, int openLine, CaseMode mode)
{
    switch (stage) {
    case ChangeResult::Stage::Open: return openLine;
    case ChangeResult::Stage::Read: return 120;
    case ChangeResult::Stage::Change: return ExecuteLine(mode);
    }
    return ExecuteLine(mode);
}

// Rows the run meant to change that still hold their old text: the preview is read again.
bool LeftRowsUnchanged(const ChangeResult& result)
{
    return result.outcome == ChangeResult::Outcome::Stopped || result.counts.refused > 0
           || result.counts.changedMeanwhile > 0;
}

// For its scope "Start Changing" reads "Stop" and stops the run.
class StopButton {
public:
    StopButton(Form2& window, ChangeWorker& worker) : m_window(window)
    {
        m_window.setRunStop([&worker] { worker.stop(); });
    }
    ~StopButton() { m_window.setRunStop({}); }
    StopButton(const StopButton&) = delete;
    StopButton& operator=(const StopButton&) = delete;

private:
    Form2& m_window;
};

// Runs the worker while the window answers: the bar moves, refusals are reported in order
// (the run waits while a report is shown), and closing the program cancels the statement in
// flight. False when the program is ending.
bool RunWhileWindowAnswers(Form2& window, ChangeWorker& worker, GuardedHandler& handler, CaseMode mode)
{
    QEventLoop loop;
    QObject::connect(&worker, &ChangeWorker::progress, &loop, [&](double percent) { window.setProgress(percent); });
    QObject::connect(&worker, &ChangeWorker::refusal, &loop, [&](const QString& text) {
        handler.report(text, ExecuteLine(mode));
        worker.reportShown();
    });
    QObject::connect(&worker, &ChangeWorker::finished, &loop, &QEventLoop::quit);
    const ProgramEndWatch watch([&] {
        worker.stop();
        loop.quit();
    });
    const StopButton stop(window, worker);
    worker.start();
    if (!ProgramEnding())
        loop.exec();
    if (ProgramEnding()) {
        worker.stop();
        return false;
    }
    while (!worker.wait(1000)) {
    }
    return true;
}

}  // namespace

void ChangeRun(Form2& window)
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

    const ConnectionDetails details = window.details();
    auto worker = std::make_unique<ChangeWorker>(details, target);
    if (!RunWhileWindowAnswers(window, *worker, handler, target.mode)) {
        // The program is ending: nothing more is sent or shown.
        if (!worker->wait(kEndWaitMilliseconds)) {
            // The driver did not give the statement up: the thread is left to end with the
            // process, whose dropped connection rolls the batch in flight back.
            QObject::disconnect(worker.get(), nullptr, nullptr, nullptr);
            qWarning("Velquor: the change run's statement did not end when cancelled.");
            (void)worker.release();
        }
        return;
    }
    const ChangeResult& result = worker->result();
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
    if (LeftRowsUnchanged(result)) {
        handler.step(RewriteLine(target.mode),
                     [&] { ListPreview(window.previewList(), details, target.table, target.field); });
    } else {
        handler.step(RewriteLine(target.mode), [&] { RewriteList(target.mode, window.previewList()); });
    }
    if (ProgramEnding())
        return;
    const QString counts = CountsDetailText(result.counts);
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
