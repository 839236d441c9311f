#pragma once

#include <QUrl>

// Opens a web address or a file in the user's default program without waiting for it.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    virtual void openUrl(const QUrl& url) = 0;
};

// The launcher the program uses; tests install a recording one.
DesktopLauncher& AppLauncher();
// nullptr restores the real launcher.
void SetAppLauncher(DesktopLauncher* launcher);
