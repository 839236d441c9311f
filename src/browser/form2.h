#pragma once

#include "connectionstring.h"
#include "inputhold.h"
#include "reportlist.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class Form2;
}
class WindowPointer;

// The change window: tables, fields, a preview of the chosen field, the mode list and
// "Start Changing".
class Form2 : public QWidget {
    Q_OBJECT

public:
    using DetailsSource = std::function<ConnectionDetails()>;

    explicit Form2(DetailsSource details, QWidget* parent = nullptr);
    ~Form2() override;

    // Wired by the application: the run behind "Start Changing" and the window
    // "Switch SQL Server Database" goes back to.
    void setChangeRun(std::function<void()> run);
    void setConnectionWindow(QWidget* window);

    void Form_Load();
    void ListView1_Click();
    void ListView2_Click();
    void PushButton1_Click();  // "Start Changing"
    void PushButton5_Click();  // "Switch SQL Server Database"
    void Combo1_Click(int index);

    ConnectionDetails details() const { return m_details(); }
    ReportList& tableList() { return m_tables; }
    ReportList& fieldList() { return m_fields; }
    ReportList& previewList() { return m_preview; }
    QString modeCaption() const;
    void setProgress(double percent);
    WindowPointer* pointer() const { return m_pointer; }
    // Active while an action of this window works: clicks on its lists, mode list and buttons
    // are held back meanwhile.
    InputHold& inputHold() { return *m_hold; }
    // While a change run works: "Start Changing" reads "Stop" and stays live while the rest of
    // the window is held back, and a click on it calls `stop` instead of starting a run. An
    // empty function gives the button back its own text and action.
    void setRunStop(std::function<void()> stop);

signals:
    // Every value the change run sets, before the bar rounds it.
    void progressSet(double percent);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::Form2> ui;
    DetailsSource m_details;
    ReportList m_tables;
    ReportList m_fields;
    ReportList m_preview;
    WindowPointer* m_pointer = nullptr;
    InputHold* m_hold = nullptr;
    std::function<void()> m_changeRun;
    std::function<void()> m_runStop;
    QWidget* m_connectionWindow = nullptr;
};
