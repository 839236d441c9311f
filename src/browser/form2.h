#pragma once

#include "caserule.h"
#include "connectionstring.h"
#include "keepaswrittendialog.h"
#include "inputhold.h"
#include "reportlist.h"
#include "undooffer.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class Form2;
}
class AfterChangeColumn;
class CaseOptionControls;
class WindowPointer;

// The change window: tables, fields, a preview of the chosen field beside what each value
// becomes, the mode list with its case options, "Start Changing" and "Undo Last Change".
class Form2 : public QWidget {
    Q_OBJECT

public:
    using DetailsSource = std::function<ConnectionDetails()>;

    explicit Form2(DetailsSource details, QWidget* parent = nullptr);
    ~Form2() override;

    // Wired by the application: the run behind "Start Changing", the undo behind "Undo Last
    // Change" and the window "Switch SQL Server Database" goes back to.
    void setChangeRun(std::function<void()> run);
    void setUndoRun(std::function<void()> undo);
    void setSaveLogRun(std::function<void()> save);
    void setConnectionWindow(QWidget* window);

    void Form_Load();
    void ListView1_Click();
    void ListView2_Click();
    void PushButton1_Click();  // "Start Changing"
    void PushButton2_Click();  // "Undo Last Change"
    void PushButton3_Click();  // "Save Change Log..."
    void PushButton5_Click();  // "Switch SQL Server Database"
    void Combo1_Click(int index);
    void PushButton6_Click();  // "Keep as Written..."

    ConnectionDetails details() const { return m_details(); }
    ReportList& tableList() { return m_tables; }
    ReportList& fieldList() { return m_fields; }
    ReportList& previewList() { return m_preview; }
    QString modeCaption() const;
    // "Smart capitals", "Only values all in capitals or all in small letters" and the words
    // kept as written, as the window shows them now.
    const CaseOptions& caseOptions() const;
    // Tests answer the word-list editor instead of the modal dialog.
    void setKeepAsWrittenEditor(KeepAsWrittenEditor editor);
    void setProgress(double percent);
    // The words beside the bar: how many rows of how many, and the time left.
    void setProgressText(const QString& text);
    QString progressText() const;
    WindowPointer* pointer() const { return m_pointer; }
    // Active while an action of this window works: clicks on its lists, mode list and buttons
    // are held back meanwhile.
    InputHold& inputHold() { return *m_hold; }
    // While a change run works: "Start Changing" reads "Stop" and stays live while the rest of
    // the window is held back, and a click on it calls `stop` instead of starting a run. An
    // empty function gives the button back its own text and action.
    void setRunStop(std::function<void()> stop);
    // "Save Change Log..." is live while no run works and the last run left a change log.
    // "Undo Last Change" is live while no run works and the window shows the offer's table and
    // field of the offer's database; otherwise its tooltip says why not.
    void setUndoOffer(UndoOffer offer);
    const UndoOffer& undoOffer() const { return m_undoOffer; }
    // Whether the selected table and field of the current database are the offer's.
    bool showsUndoTarget() const;

signals:
    // Every value the change run sets, before the bar rounds it.
    void progressSet(double percent);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshUndoButton();
    QString tableText(const TableName& table) const;

    std::unique_ptr<Ui::Form2> ui;
    DetailsSource m_details;
    ReportList m_tables;
    ReportList m_fields;
    ReportList m_preview;
    WindowPointer* m_pointer = nullptr;
    InputHold* m_hold = nullptr;
    std::function<void()> m_changeRun;
    std::function<void()> m_runStop;
    std::function<void()> m_undoRun;
    std::function<void()> m_saveLog;
    UndoOffer m_undoOffer;
    AfterChangeColumn* m_afterChange = nullptr;
    CaseOptionControls* m_caseOptions = nullptr;
    QWidget* m_connectionWindow = nullptr;
};
