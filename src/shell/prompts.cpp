/*
 * Implements the message boxes behind Prompts and the process-wide choice between them and a
 * test-installed Prompts. Each call builds a modal QMessageBox, strips the button icons and runs
 * it with exec. The caller is blocked until the box is answered.
 */
#include "prompts.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

namespace {

const QString kDefaultTitle = QStringLiteral("Velquor");
const QString kErrorTitle = QStringLiteral("Application Error");

MessageBoxPrompts g_messageBoxPrompts;
Prompts* g_prompts = nullptr;

// Shows the box with plain text buttons: some desktop themes put stock pictures on them.
int Show(QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
    // exec returns the standard button clicked; question treats any answer other than Yes as
    // false.
    return box.exec();
}

} // namespace

void MessageBoxPrompts::information(QWidget* parent, const QString& text, const QString& detail)
{
    QMessageBox box(QMessageBox::NoIcon, kDefaultTitle, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    Show(box);
}

bool MessageBoxPrompts::question(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kDefaultTitle, text, QMessageBox::Yes | QMessageBox::No, parent);
    return Show(box) == QMessageBox::Yes;
}

void MessageBoxPrompts::errorReport(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, kErrorTitle, text, QMessageBox::Ok, parent);
    Show(box);
}

Prompts& AppPrompts()
{
    // With nothing installed, or after SetAppPrompts(nullptr), the message boxes answer.
    return g_prompts ? *g_prompts : g_messageBoxPrompts;
}

void SetAppPrompts(Prompts* prompts)
{
    g_prompts = prompts;
}
