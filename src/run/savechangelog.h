#pragma once

#include <QString>

#include <functional>

class Form2;
class QWidget;
class UndoRecord;

// "Save Change Log...": writes the last run's change log as CSV (key columns, old text, new
// text) to a file the user chooses, for an audit trail.
void SaveChangeLog(Form2& window, const UndoRecord& lastChange);

// Asks where the file goes, suggesting a name; an empty path when the user cancels. The program
// asks with a file dialog; tests answer in its place.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;
void SetSaveFileChooser(SaveFileChooser chooser);
