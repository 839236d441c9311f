#pragma once

#include <functional>

// Closing either main window ends the program at once: every window goes, and work that is
// yielding to the event loop sees ProgramEnding() and stops before sending anything more.
void EndProgram();
bool ProgramEnding();

// Tests replace what ending does (the real action leaves the application's event loop) and
// reset the flag between test functions.
void SetProgramEndAction(std::function<void()> action);
void ResetProgramEnding();
