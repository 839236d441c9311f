#pragma once

#include "caserule.h"
#include "keepaswrittendialog.h"

#include <QObject>

class QCheckBox;
class QPushButton;

// The change window's case options: "Smart capitals", "Only values all in capitals or all in
// small letters" and the "Keep as written" words; read from the settings store when the window
// loads and saved the moment one changes.
class CaseOptionControls : public QObject {
    Q_OBJECT

public:
    CaseOptionControls(QCheckBox* smartCapitals, QCheckBox* onlyUniformCase, QPushButton* keepAsWritten,
                       QObject* parent = nullptr);

    void load();
    const CaseOptions& options() const { return m_options; }
    // Opens the word list for editing; a new list is saved and applied at once.
    void editKeepAsWritten();
    void setEditor(KeepAsWrittenEditor editor) { m_editor = std::move(editor); }

signals:
    void changed();

private:
    void setSmartCapitals(bool on);
    void setOnlyUniformCase(bool on);

    QCheckBox* m_smartCapitals;
    QCheckBox* m_onlyUniformCase;
    QPushButton* m_keepAsWritten;
    CaseOptions m_options;
    KeepAsWrittenEditor m_editor = ModalKeepAsWrittenEditor();
};
