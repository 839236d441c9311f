#pragma once

#include <QApplication>

// The application object: a failure that escapes an unguarded handler shows the error report
// instead of ending the program.
class VelquorApplication : public QApplication {
public:
    VelquorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
