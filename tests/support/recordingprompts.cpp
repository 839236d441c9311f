/*
 * Replaces the program's prompts for as long as it lives. Every box is appended to one call list,
 * questions take scripted answers from a queue, and the query helpers filter that list by kind.
 */
#include "recordingprompts.h"

RecordingPrompts::RecordingPrompts()
{
    SetAppPrompts(this);
}

RecordingPrompts::~RecordingPrompts()
{
    // Unregisters only itself, so a newer instance installed meanwhile keeps its place.
    if (&AppPrompts() == this)
        SetAppPrompts(nullptr);
}

void RecordingPrompts::information(QWidget* parent, const QString& text, const QString& detail)
{
    m_calls.append({Kind::Information, text, detail, parent});
    // onCall fires only for information boxes, after the box is stored, so it receives the
    // recorded entry.
    if (onCall)
        onCall(m_calls.last());
}

bool RecordingPrompts::question(QWidget* parent, const QString& text)
{
    m_calls.append({Kind::Question, text, QString(), parent});
    return m_answers.isEmpty() ? false : m_answers.dequeue();
}

void RecordingPrompts::errorReport(QWidget* parent, const QString& text)
{
    m_calls.append({Kind::ErrorReport, text, QString(), parent});
}

void RecordingPrompts::scriptAnswers(std::initializer_list<bool> answers)
{
    for (bool answer : answers)
        m_answers.enqueue(answer);
}

const QList<RecordingPrompts::Call>& RecordingPrompts::calls() const
{
    return m_calls;
}

QStringList RecordingPrompts::texts(Kind kind) const
{
    QStringList result;
    for (const Call& call : m_calls) {
        if (call.kind == kind)
            result.append(call.text);
    }
    return result;
}

QStringList RecordingPrompts::errorReports() const
{
    return texts(Kind::ErrorReport);
}

int RecordingPrompts::count(Kind kind) const
{
    return static_cast<int>(texts(kind).size());
}

void RecordingPrompts::clear()
{
    m_calls.clear();
    // Also drops unused scripted answers, so they cannot carry over into the next test.
    m_answers.clear();
}
