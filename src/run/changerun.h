#pragma once

class Form2;

// "Start Changing": rewrites every value of the chosen field in the chosen case, with the
// busy pointer, the progress bar, the preview rewrite and "Done.".
void ChangeRun(Form2& window);
