#pragma once

#include <QString>

class QWidget;

// The program's message boxes, behind an interface so that tests can answer them from a script.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Title "Velquor", no icon, OK only; a non-empty detail goes into the box's detailed text.
    virtual void information(QWidget* parent, const QString& text, const QString& detail = QString()) = 0;
    // Title "Velquor", no icon, Yes and No; true for Yes.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // Title "Application Error", warning icon, OK only.
    virtual void errorReport(QWidget* parent, const QString& text) = 0;
};

// Modal QMessageBox dialogs.
class MessageBoxPrompts : public Prompts {
public:
    void information(QWidget* parent, const QString& text, const QString& detail = QString()) override;
    bool question(QWidget* parent, const QString& text) override;
    void errorReport(QWidget* parent, const QString& text) override;
};

// The prompts the program uses; tests install a recording one.
Prompts& AppPrompts();
// nullptr restores the real prompts.
void SetAppPrompts(Prompts* prompts);
