#include "programend.h"

#include <QApplication>
#include <QWidget>

namespace {

bool g_ending = false;

std::function<void()>& EndAction()
{
    static std::function<void()> action;
    return action;
}

}  // namespace

void EndProgram()
{
    if (g_ending)
        return;
    g_ending = true;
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

void ResetProgramEnding()
{
    g_ending = false;
}
