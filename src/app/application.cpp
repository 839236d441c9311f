/*
 * Sets the application's name, organization, version, desktop entry and icon, and wraps the
 * delivery of every event so that a Failure or a standard exception thrown by a handler is shown
 * in the error report over the active window instead of leaving the event loop.
 */
#include "application.h"

#include "buildconfig.h"
#include "failure.h"
#include "guardedhandler.h"
#include "prompts.h"
#include "windowhelpers.h"

VelquorApplication::VelquorApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Velquor"));
    setOrganizationName(QStringLiteral("Tavrenix"));
    setApplicationVersion(QString::fromUtf8(kVersion));
    // The desktop entry installed with the program is velquor.desktop.
    setDesktopFileName(QStringLiteral("velquor"));
    setWindowIcon(ApplicationIcon());
}

bool VelquorApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Failure& failure) {
        // The receiver's object name tells the report which handler failed.
        AppPrompts().errorReport(activeWindow(), ErrorReportText(failure.description(), HandlerLocation(receiver->objectName()), 0));
    } catch (const std::exception& failure) {
        AppPrompts().errorReport(activeWindow(), ErrorReportText(QString::fromLocal8Bit(failure.what()), HandlerLocation(receiver->objectName()), 0));
    }
    // After a report the event counts as not handled.
    return false;
}
