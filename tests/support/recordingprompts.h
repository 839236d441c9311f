#pragma once

#include "prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

// Prompts that record every box instead of showing it and answer questions from a script
// (No when the script is used up). Installed as the program's prompts while it lives.
class RecordingPrompts : public Prompts {
public:
    enum class Kind { Information, Question, ErrorReport };

    struct Call {
        Kind kind;
        QString text;
        QString detail;
        QWidget* parent;
    };

    RecordingPrompts();
    ~RecordingPrompts() override;
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    void information(QWidget* parent, const QString& text, const QString& detail = QString()) override;
    bool question(QWidget* parent, const QString& text) override;
    void errorReport(QWidget* parent, const QString& text) override;

    // Answers for the next questions, in order (true for Yes).
    void scriptAnswers(std::initializer_list<bool> answers);

    const QList<Call>& calls() const;
    // Told of each box as it is recorded, e.g. to note when it came.
    std::function<void(const Call&)> onCall;
    QStringList texts(Kind kind) const;
    QStringList errorReports() const;
    int count(Kind kind) const;
    void clear();

private:
    QList<Call> m_calls;
    QQueue<bool> m_answers;
};
