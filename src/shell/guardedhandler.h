#pragma once

#include "prompts.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The exact text of the error report for a failure in the step numbered `line`.
QString ErrorReportText(const QString& description, const QString& location, int line);
// The location text of a guarded handler, e.g. HandlerLocation("Form1.PushButton3_Click").
QString HandlerLocation(const QString& handler);

// Runs the numbered steps of a guarded handler: a failing step shows the error report and the
// handler goes on with its next step.
class GuardedHandler {
public:
    GuardedHandler(const QString& handler, QWidget* parent, Prompts& prompts = AppPrompts());

    // True when the action ran without failure.
    bool step(int line, const std::function<void()>& action);
    // The condition's result; a failure while evaluating it is reported and counts as true.
    bool test(int line, const std::function<bool()>& condition);

    int failures() const;
    // Shows the error report for a failure found outside a step, e.g. a row the server rejected.
    void report(const QString& description, int line);

private:

    QString m_location;
    QPointer<QWidget> m_parent;
    Prompts& m_prompts;
    int m_failures = 0;
};
