#include "application.h"

#include "failure.h"
#include "guardedhandler.h"
#include "prompts.h"

#include <QIcon>

VelquorApplication::VelquorApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Velquor"));
    setOrganizationName(QStringLiteral("Tavrenix"));
    setWindowIcon(QIcon(QStringLiteral(":/velquor/velquor.png")));
}

bool VelquorApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Failure& failure) {
        AppPrompts().errorReport(activeWindow(), ErrorReportText(failure.description(), HandlerLocation(receiver->objectName()), 0));
    } catch (const std::exception& failure) {
        AppPrompts().errorReport(activeWindow(), ErrorReportText(QString::fromLocal8Bit(failure.what()), HandlerLocation(receiver->objectName()), 0));
    }
    return false;
}
