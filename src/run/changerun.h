#pragma once

class Form2;

// "Start Changing": rewrites every value of the chosen field in the chosen case, with the
// busy pointer, the progress bar, the preview brought up to date and "Done.". The work runs on
// a thread of its own while the window answers; the button reads "Stop" meanwhile. Returns
// when the run has ended.
void ChangeRun(Form2& window);
