/*
 * Builds the connection help message and runs the Help button's steps under a GuardedHandler: show
 * the text, ask whether to see the local-connection picture, and open that picture from the
 * program folder only on a yes. Each step carries its own number for the error report.
 */
#include "connectionhelp.h"

#include "buildconfig.h"
#include "desktoplauncher.h"
#include "guardedhandler.h"
#include "prompts.h"
#include "windowhelpers.h"

#include <QUrl>

QString ConnectionHelpText()
{
    // Paragraph breaks are two carriage returns and no line feed.
    const QString paragraph = QStringLiteral("\r\r");
    return QStringLiteral("If you cannot establish connection to your MS SQL Server database with this program, please go to: ")
           + paragraph + QString::fromUtf8(kSqlToolDownloadUrl) + paragraph
           + QStringLiteral("Download and install the EMS SQL Manager 2005 Lite for SQL Server. Try to connect to ")
           + QStringLiteral("the same database (with the same login information you are using here). This will determine if ")
           + QStringLiteral("the login you are using is correct.") + paragraph
           + QStringLiteral("If you are using Microsoft SQL Server Express Edition and connecting locally, you may need to use")
           + paragraph + QStringLiteral("localhost\\SQLEXPRESS") + paragraph + QStringLiteral("for example, for Server.");
}

void ShowConnectionHelp(QWidget* window)
{
    GuardedHandler handler(QStringLiteral("Form1.PushButton4_Click"), window);
    QString text;
    handler.step(100, [&] { text = ConnectionHelpText(); });
    handler.step(114, [&] { AppPrompts().information(window, text); });
    // The question's answer decides the rest: any answer other than yes ends the handler here, and
    // the picture is not opened.
    if (!handler.test(116, [&] { return AppPrompts().question(window, QString::fromLatin1(kConnectionHelpQuestion)); }))
        return;
    handler.step(118, [&] {
        // The picture is opened as a local file through the desktop launcher, not shown inside the
        // program.
        AppLauncher().openUrl(QUrl::fromLocalFile(ProgramFile(QString::fromLatin1(kLocalConnectionPicture))));
    });
}
