/*
 * Runs the connection window's start-up steps in a fixed order; each step wrapped in SkipOnFailure
 * turns a standard exception into a warning, so the steps after it still run.
 */
#include "startup.h"

#include "desktoplauncher.h"
#include "failure.h"
#include "form1.h"
#include "randomsource.h"
#include "splash.h"
#include "windowhelpers.h"

#include <QApplication>

namespace {

template <typename Step>
void SkipOnFailure(Step&& step)
{
    try {
        step();
    } catch (const std::exception& failure) {
        qWarning("Velquor: a start-up step was skipped: %s", failure.what());
    }
}

}  // namespace

void RunStartup(Form1& form1, SkinEngine& skin)
{
    SkipOnFailure([&] { ApplySkin(&form1, skin); });
    SkipOnFailure([&] {
        CenterForm(&form1);
        CenterWhenFirstShown(&form1);
    });
    // The caption and the icon are set without the wrapper.
    form1.setWindowTitle(QStringLiteral("Velquor"));
    form1.setWindowIcon(ApplicationIcon());
    SkipOnFailure([&] {
        SystemRandomSource random;
        OpenMakerSiteOccasionally(random, AppLauncher());
    });
    SkipOnFailure([&] { Splash::SplashShow(); });
    SkipOnFailure([&] { form1.LoadHandPointer(); });
    // Unwrapped: a failure here reaches the caller and ends start-up before the automatic connect.
    form1.FillFieldsFromStore();
    SkipOnFailure([&] { form1.ConnectAutomatically(); });
}
