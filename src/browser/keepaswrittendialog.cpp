/*
 * Shows the word list as one word per line in a text box and reads it back tidied.
 * ModalKeepAsWrittenEditor wraps the dialog as an editor function that runs it modally.
 */
#include "keepaswrittendialog.h"

#include "ui_keepaswrittendialog.h"

#include <QSet>

KeepAsWrittenDialog::KeepAsWrittenDialog(const QStringList& words, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::KeepAsWrittenDialog>())
{
    ui->setupUi(this);
    ui->Text1->setPlainText(words.join(u'\n'));
    connect(ui->ButtonBox1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->ButtonBox1, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

KeepAsWrittenDialog::~KeepAsWrittenDialog() = default;

QStringList KeepAsWrittenDialog::words() const
{
    return TidyWords(ui->Text1->toPlainText().split(u'\n'));
}

KeepAsWrittenEditor ModalKeepAsWrittenEditor()
{
    return [](QWidget* parent, const QStringList& words) -> std::optional<QStringList> {
        KeepAsWrittenDialog dialog(words, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // Only an accepted dialog yields a list; closing or cancelling yields nothing.
        return dialog.words();
    };
}

QStringList TidyWords(const QStringList& lines)
{
    QStringList words;
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QString word = line.trimmed();
        // Repeats are found by case-folded text, and the first spelling wins: the lines " pH ",
        // "PH" and "" give just "pH".
        if (word.isEmpty() || seen.contains(word.toCaseFolded()))
            continue;
        seen.insert(word.toCaseFolded());
        words << word;
    }
    return words;
}
