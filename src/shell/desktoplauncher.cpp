#include "desktoplauncher.h"

#include <QDesktopServices>

namespace {

// Hands the address to the desktop, which starts the browser or viewer detached.
class SystemLauncher : public DesktopLauncher {
public:
    void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

SystemLauncher g_systemLauncher;
DesktopLauncher* g_launcher = nullptr;

} // namespace

DesktopLauncher& AppLauncher()
{
    return g_launcher ? *g_launcher : g_systemLauncher;
}

void SetAppLauncher(DesktopLauncher* launcher)
{
    g_launcher = launcher;
}
