/*
 * Keeps one process-wide ending flag and a registry of live watches. EndProgram sets the flag
 * once, calls each still-registered watch's callback, then hides every top-level window. Last it
 * runs the end action a test installed, or leaves the event loop with code 0.
 */
#include "programend.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

bool g_ending = false;

std::function<void()>& EndAction()
{
    static std::function<void()> action;
    return action;
}

std::vector<ProgramEndWatch*>& Watches()
{
    static std::vector<ProgramEndWatch*> watches;
    return watches;
}

}  // namespace

ProgramEndWatch::ProgramEndWatch(std::function<void()> onEnding)
    : m_onEnding(std::move(onEnding))
{
    Watches().push_back(this);
}

ProgramEndWatch::~ProgramEndWatch()
{
    auto& watches = Watches();
    watches.erase(std::remove(watches.begin(), watches.end(), this), watches.end());
}

void EndProgram()
{
    // Repeated or re-entrant calls return at once, so each callback runs at most once per ending.
    if (g_ending)
        return;
    g_ending = true;
    // Copied: a watch may end its own life when told.
    const std::vector<ProgramEndWatch*> watches = Watches();
    for (ProgramEndWatch* watch : watches) {
        // An earlier callback may have destroyed this watch; only watches still registered are
        // called.
        if (std::find(Watches().begin(), Watches().end(), watch) != Watches().end() && watch->m_onEnding)
            watch->m_onEnding();
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    if (EndAction())
        EndAction()();
    else
        QCoreApplication::exit(0);
}

bool ProgramEnding()
{
    return g_ending;
}

void SetProgramEndAction(std::function<void()> action)
{
    EndAction() = std::move(action);
}

// Only the flag is cleared; the watches and the installed end action stay as they are.
void ResetProgramEnding()
{
    g_ending = false;
}
