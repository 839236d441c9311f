#include "windowrun.h"

#include "form2.h"
#include "guardedhandler.h"
#include "programend.h"
#include "progresstext.h"
#include "undorecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// How long the window waits for the server to end a cancelled statement, after Stop or when the
// program ends, before it gives the statement up: Stop is to take effect within two seconds.
constexpr int kGiveUpMilliseconds = 1000;
// How often the time left beside the bar is counted down between the worker's reports.
constexpr int kProgressTextMilliseconds = 500;

// The program ends without running the destructors that would close a given-up run's connection
// under the statement its thread still waits in (the driver may wait for that statement, and the
// program would hang). Nothing is lost: every setting reaches the disk when it is written, the
// change log is on the disk batch by batch, and the server rolls the given-up batch back when
// the process's connection goes.
void EndWithoutWaitingForGivenUpRuns()
{
    static bool arranged = false;
    if (std::exchange(arranged, true))
        return;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        if (ChangeWorker::abandonedRunning() == 0)
            return;
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

// For its scope "Start Changing" reads "Stop" and stops the run.
class StopButton {
public:
    StopButton(Form2& window, std::function<void()> stop) : m_window(window) { m_window.setRunStop(std::move(stop)); }
    ~StopButton() { m_window.setRunStop({}); }
    StopButton(const StopButton&) = delete;
    StopButton& operator=(const StopButton&) = delete;

private:
    Form2& m_window;
};

// The words beside the bar for its scope: rows done of rows counted, and the time left once
// there is an estimate, counted down between the worker's reports.
class ProgressWords {
public:
    ProgressWords(Form2& window, ChangeWorker& worker) : m_window(window)
    {
        m_clock.start();
        QObject::connect(&worker, &ChangeWorker::rowsSent, &m_timer, [this](qint64 done, qint64 total) {
            m_estimate.report(done, total, m_clock.elapsed());
            show();
        });
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { show(); });
        m_timer.start(kProgressTextMilliseconds);
    }
    ~ProgressWords() { m_window.setProgressText(QString()); }
    ProgressWords(const ProgressWords&) = delete;
    ProgressWords& operator=(const ProgressWords&) = delete;

private:
    void show()
    {
        if (m_estimate.total() > 0)
            m_window.setProgressText(m_estimate.text(m_clock.elapsed()));
    }

    Form2& m_window;
    ProgressEstimate m_estimate;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

enum class RunEnd { Ended, GivenUp, ProgramEnding };

RunEnd RunUntilEnd(Form2& window, ChangeWorker& worker, GuardedHandler& handler, CaseMode mode)
{
    QEventLoop loop;
    bool givenUp = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, [&] {
        if (worker.isRunning()) {
            givenUp = true;
            loop.quit();
        }
    });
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
    const ProgressWords words(window, worker);
    const StopButton stop(window, [&] {
        worker.stop();
        if (!giveUp.isActive())
            giveUp.start(kGiveUpMilliseconds);
    });
    worker.start();
    if (!ProgramEnding())
        loop.exec();
    if (ProgramEnding()) {
        worker.stop();
        return RunEnd::ProgramEnding;
    }
    if (givenUp && !worker.wait(0))
        return RunEnd::GivenUp;
    while (!worker.wait(1000)) {
    }
    return RunEnd::Ended;
}

// Lets go of a stopped worker whose statement has not ended: it deletes itself once it has.
void GiveUp(std::unique_ptr<ChangeWorker>& worker)
{
    worker.release()->abandon();
    EndWithoutWaitingForGivenUpRuns();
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
                           CaseMode mode, ChangeResult& result)
{
    switch (RunUntilEnd(window, *worker, handler, mode)) {
    case RunEnd::Ended:
        result = worker->result();
        result.undo = worker->takeUndoRecord();
        return true;
    case RunEnd::GivenUp:
        result = worker->committedResult();
        result.givenUp = true;
        GiveUp(worker);
        return true;
    case RunEnd::ProgramEnding:
        break;
    }
    // The program is ending: nothing more is sent or shown.
    if (!worker->wait(kGiveUpMilliseconds)) {
        qWarning("Velquor: the change run's statement did not end when cancelled.");
        GiveUp(worker);
    }
    return false;
}

UndoOffer UndoOfferFor(const UndoRecord& record)
{
    UndoOffer offer;
    if (!record.hasRun())
        return offer;
    offer.hasLog = true;
    offer.details = record.details();
    offer.table = record.target().table;
    offer.field = record.target().field;
    if (!record.foundByKey())
        offer.kind = UndoOffer::Kind::Keyless;
    else if (!record.isEmpty())
        offer.kind = UndoOffer::Kind::Ready;
    return offer;
}

void OfferLastChange(Form2& window, UndoRecord& lastChange)
{
    lastChange = UndoRecord::lastChange();
    window.setUndoOffer(UndoOfferFor(lastChange));
}
