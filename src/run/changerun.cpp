#include "changerun.h"

#include "changeengine.h"
#include "form2.h"
#include "guardedhandler.h"
#include "listrewriters.h"
#include "programend.h"
#include "prompts.h"
#include "schemabrowser.h"
#include "windowpointer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>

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

// How often the window handles its events during a run: often enough to repaint and to
// close at once, seldom enough to cost nothing per row.
constexpr qint64 kYieldMilliseconds = 10;

// Shows the run in the window: the bar whenever its shown value changes, one report per
// rejected row.
class WindowObserver : public ChangeObserver {
public:
    WindowObserver(Form2& window, GuardedHandler& handler, CaseMode mode)
        : m_window(window), m_handler(handler), m_mode(mode)
    {
        m_sinceYield.start();
    }

    bool rowStarting(qsizetype index, qsizetype count) override
    {
        if (m_sinceYield.elapsed() >= kYieldMilliseconds) {
            QCoreApplication::processEvents();
            m_sinceYield.restart();
        }
        if (ProgramEnding())
            return false;
        const double percent = double(index + 1) / double(count) * 100.0;
        if (const int shown = int(std::lround(percent)); shown != m_shown) {
            m_shown = shown;
            m_window.setProgress(percent);
        }
        return !ProgramEnding();
    }

    void rowFailed(qsizetype, const QString& description) override
    {
        m_handler.report(description, ExecuteLine(m_mode));
    }

private:
    Form2& m_window;
    GuardedHandler& m_handler;
    CaseMode m_mode;
    QElapsedTimer m_sinceYield;
    int m_shown = -1;
};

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

    ChangeEngine engine(window.details(), target);
    if (!handler.step(openLine, [&] { engine.open(); }) || !handler.step(120, [&] { engine.readColumn(); })) {
        restore();
        return;
    }
    WindowObserver observer(window, handler, target.mode);
    bool finished = false;
    if (!handler.step(ExecuteLine(target.mode), [&] { finished = engine.run(observer); })) {
        restore();  // the connection was lost: reported once, and the run ends there
        return;
    }
    if (!finished)
        return;  // the program is ending: nothing more is sent or shown

    pointer->set(PointerKind::Default);
    window.setProgress(0);
    QCoreApplication::processEvents();
    if (ProgramEnding())
        return;
    handler.step(RewriteLine(target.mode), [&] { RewriteList(target.mode, window.previewList()); });
    handler.step(210, [&] { AppPrompts().information(&window, QStringLiteral("Done.")); });
}
