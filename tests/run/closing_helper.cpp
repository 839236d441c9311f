// A program that closes its change window while a run's batch waits on a lock that never goes:
// velquor_closinghelper DATABASE. It writes "closing" as it closes the window; the program is
// then to end within two seconds, as the real one does.

#include "changewindow.h"
#include "recordingprompts.h"
#include "testenvironment.h"
#include "writelock.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UsePrivateSettingsFolder();
    SqliteFixture::InstallDriverList();
    const QString path = app.arguments().value(1);
    RecordingPrompts prompts;
    ChangeWindow change(path);
    change.choose(QStringLiteral("People"), QStringLiteral("Name"), QStringLiteral("UPPER CASE"));
    WriteLock lock(path, QStringLiteral("UPDATE People SET City = City WHERE Id = 1"));
    bool closing = false;
    QObject::connect(&change.window, &Form2::progressSet, &change.window, [&](double percent) {
        if (percent >= 99.5 && !closing) {
            closing = true;
            // Every row is started: the batch goes out and waits on the lock.
            QTimer::singleShot(300, &change.window, [&] {
                std::printf("closing\n");
                std::fflush(stdout);
                change.window.close();
            });
        }
    });
    QTimer::singleShot(0, &change.window, [&] { change.start(); });
    return app.exec();
}
