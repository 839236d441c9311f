#pragma once

#include "changewindowgateway.h"

#include <memory>

class Form1;
class Form2;
class Keyring;
class SkinEngine;
class UndoRecord;

// The one place that knows every window: creates the connection window, creates the change
// window on first use, and moves between them. Keeps the last change run's undo.
class WindowFlow : public ChangeWindowGateway {
public:
    // The connection window keeps the password in the keyring, or without one in the settings file.
    explicit WindowFlow(Keyring* keyring = nullptr);
    ~WindowFlow() override;

    Form1& connectionWindow() { return *m_form1; }
    // Null until "Next >" first needs it.
    Form2* changeWindow() { return m_form2.get(); }

    // The connection window's load steps, then the window shown unless it already moved on.
    void start(SkinEngine& skin);

    void fillTableList() override;
    int tableCount() const override;
    void tableListClick() override;
    void showWindow() override;

private:
    Form2& ensureChangeWindow();

    std::unique_ptr<Form1> m_form1;
    std::unique_ptr<Form2> m_form2;
    // What "Undo Last Change" puts back and "Save Change Log..." writes: the last run's change
    // log, found again at the next start.
    std::unique_ptr<UndoRecord> m_lastChange;
};
