#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class KeepAsWrittenDialog;
}

// Edits the user's "Keep as written" words, one a line.
class KeepAsWrittenDialog : public QDialog {
    Q_OBJECT

public:
    explicit KeepAsWrittenDialog(const QStringList& words, QWidget* parent = nullptr);
    ~KeepAsWrittenDialog() override;

    // The lines as typed, trimmed, without empty lines or repeats (letter case ignored).
    QStringList words() const;

private:
    std::unique_ptr<Ui::KeepAsWrittenDialog> ui;
};

// Asks the user for the word list; nothing when the user cancels. Tests put an answer of their
// own in place of the modal dialog.
using KeepAsWrittenEditor = std::function<std::optional<QStringList>(QWidget* parent, const QStringList& words)>;
KeepAsWrittenEditor ModalKeepAsWrittenEditor();

// Lines as the settings store keeps them, and back: one word a line, tidied as words() does.
QStringList TidyWords(const QStringList& lines);
