#include "windowrun.h"

#include "form2.h"
#include "guardedhandler.h"
#include "programend.h"

#include <QEventLoop>

namespace {

// How long the end of the program waits for a run's thread once its statement is cancelled.
constexpr int kEndWaitMilliseconds = 1500;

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

bool RunUntilEnd(Form2& window, ChangeWorker& worker, GuardedHandler& handler, CaseMode mode)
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

int FailureLine(ChangeResult::Stage stage, int openLine, CaseMode mode)
{
    switch (stage) {
    case ChangeResult::Stage::Open: return openLine;
    case ChangeResult::Stage::Read: return 120;
    case ChangeResult::Stage::Change: return ExecuteLine(mode);
    }
    return ExecuteLine(mode);
}

bool RunWhileWindowAnswers(Form2& window, std::unique_ptr<ChangeWorker>& worker, GuardedHandler& handler,
                           CaseMode mode)
{
    if (RunUntilEnd(window, *worker, handler, mode))
        return true;
    // The program is ending: nothing more is sent or shown.
    if (!worker->wait(kEndWaitMilliseconds)) {
        // The driver did not give the statement up: the thread is left to end with the
        // process, whose dropped connection rolls the batch in flight back.
        QObject::disconnect(worker.get(), nullptr, nullptr, nullptr);
        qWarning("Velquor: the change run's statement did not end when cancelled.");
        (void)worker.release();
    }
    return false;
}

UndoOffer UndoOfferFor(const UndoRecord& record)
{
    UndoOffer offer;
    if (!record.hasRun())
        return offer;
    offer.details = record.details();
    offer.table = record.target().table;
    offer.field = record.target().field;
    if (!record.foundByKey())
        offer.kind = UndoOffer::Kind::Keyless;
    else if (!record.isEmpty())
        offer.kind = UndoOffer::Kind::Ready;
    return offer;
}
