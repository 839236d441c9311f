#pragma once

#include "connectionstring.h"

#include <QWidget>

#include <memory>

namespace Ui {
class Form1;
}
class ChangeWindowGateway;
class Keyring;
class PasswordStore;
class ProgramEndWatch;
class QLineEdit;
class WindowPointer;

// The connection window: the connection details and the encryption chosen, kept in the settings
// store as they change (the password in the desktop's keyring where one answers), the connection
// test, the connection help and "Next >" to the change window.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // Without a keyring the password is kept in the settings file.
    explicit Form1(Keyring* keyring = nullptr, QWidget* parent = nullptr);
    ~Form1() override;

    void setChangeWindow(ChangeWindowGateway* gateway);

    // The window's own load steps: hand pointer, fields from the store, automatic "Next >".
    void Form_Load();
    void LoadHandPointer();
    void FillFieldsFromStore();
    void ConnectAutomatically();

    ConnectionDetails details() const;
    WindowPointer* pointer() const { return m_pointer; }

    void PushButton3_Click();  // "Next >"
    void PushButton4_Click();  // "Help"
    void PushButton5_Click();  // "Test Connection"

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChangeWindowGateway& changeWindow() const;
    void saveFieldOnChange(QLineEdit* field, const QString& key);
    void FillEncryptionFromStore();
    void showPasswordPlace();

    std::unique_ptr<Ui::Form1> ui;
    WindowPointer* m_pointer = nullptr;
    ChangeWindowGateway* m_changeWindow = nullptr;
    PasswordStore* m_passwords = nullptr;
    // The password typed last reaches its place before the program ends.
    std::unique_ptr<ProgramEndWatch> m_endWatch;
};
