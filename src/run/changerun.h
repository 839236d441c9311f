#pragma once

class Form2;
class UndoRecord;

// "Start Changing": rewrites every value of the chosen field in the chosen case, with the
// busy pointer, the progress bar, the preview brought up to date and "Done.". The work runs on
// a thread of its own while the window answers; the button reads "Stop" meanwhile. Returns
// when the run has ended. `lastChange` then holds what "Undo Last Change" puts back, and the
// window offers it.
void ChangeRun(Form2& window, UndoRecord& lastChange);
