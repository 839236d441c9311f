#include "prompts.h"

#include <QMessageBox>

namespace {

const QString kDefaultTitle = QStringLiteral("Velquor");
const QString kErrorTitle = QStringLiteral("Application Error");

MessageBoxPrompts g_messageBoxPrompts;
Prompts* g_prompts = nullptr;

} // namespace

void MessageBoxPrompts::information(QWidget* parent, const QString& text, const QString& detail)
{
    QMessageBox box(QMessageBox::NoIcon, kDefaultTitle, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

bool MessageBoxPrompts::question(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kDefaultTitle, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompts::errorReport(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, kErrorTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

Prompts& AppPrompts()
{
    return g_prompts ? *g_prompts : g_messageBoxPrompts;
}

void SetAppPrompts(Prompts* prompts)
{
    g_prompts = prompts;
}
