#pragma once

#include <functional>

// Closing either main window ends the program at once: every window goes, and work that is
// yielding to the event loop sees ProgramEnding() and stops before sending anything more.
void EndProgram();
bool ProgramEnding();

// Work that must end with the program (a change run working on a thread of its own) is told
// at once when the program starts to end, while its watch lives.
class ProgramEndWatch {
public:
    explicit ProgramEndWatch(std::function<void()> onEnding);
    ~ProgramEndWatch();
    ProgramEndWatch(const ProgramEndWatch&) = delete;
    ProgramEndWatch& operator=(const ProgramEndWatch&) = delete;

private:
    friend void EndProgram();
    std::function<void()> m_onEnding;
};

// Tests replace what ending does (the real action leaves the application's event loop) and
// reset the flag between test functions.
void SetProgramEndAction(std::function<void()> action);
void ResetProgramEnding();
