// One start of the connection window against the desktop's real keyring, for tst_keyring: fills
// the fields from the store, optionally types a new password, ends the program as closing the
// window does, and prints what the window showed.
#include "form1.h"
#include "keyring.h"
#include "programend.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SecretServiceKeyring keyring;
    Form1 form(&keyring);
    SetProgramEndAction([] {});
    form.FillFieldsFromStore();
    auto* password = form.findChild<QLineEdit*>(QStringLiteral("Text3"));
    const QString shown = password->text();
    const QString place = form.findChild<QLabel*>(QStringLiteral("Label6"))->text();
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1)
        password->setText(arguments.at(1));
    EndProgram();
    std::printf("password=%s\nplace=%s\n", qPrintable(shown), qPrintable(place));
    return 0;
}
