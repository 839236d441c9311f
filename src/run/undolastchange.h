#pragma once

class Form2;
class UndoRecord;

// "Undo Last Change": puts back the old text of the rows the last run changed, wherever a row
// still holds the text that run gave it, in batches as the run sends them, with the busy
// pointer, the bar, "Stop", the refusals reported as a run reports them, the preview read again
// and the closing box. A stopped (or failed) undo leaves the rows it did not put back in
// `lastChange`, still offered; a finished one uses it up. Does nothing unless the window shows
// the record's table and field.
void UndoLastChange(Form2& window, UndoRecord& lastChange);
