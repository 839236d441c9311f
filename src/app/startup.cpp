#include "startup.h"

#include "desktoplauncher.h"
#include "failure.h"
#include "form1.h"
#include "randomsource.h"
#include "splash.h"
#include "windowhelpers.h"

#include <QApplication>
#include <QEvent>

// Outside any namespace, as Q_INIT_RESOURCE requires. The resources live in a static library,
// whose registration the linker would otherwise drop.
static void RegisterResources()
{
    Q_INIT_RESOURCE(velquor);
}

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

// Centres the window again when it is first shown: only then does the platform know the size of
// its frame, which is part of the size that centring goes by.
class CentreWhenFirstShown : public QObject {
public:
    explicit CentreWhenFirstShown(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            CenterForm(window);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

QIcon ApplicationIcon()
{
    static const bool registered = (RegisterResources(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/velquor/velquor.png"));
}

void RunStartup(Form1& form1, SkinEngine& skin)
{
    SkipOnFailure([&] { ApplySkin(&form1, skin); });
    SkipOnFailure([&] {
        CenterForm(&form1);
        new CentreWhenFirstShown(&form1);
    });
    form1.setWindowTitle(QStringLiteral("Velquor"));
    form1.setWindowIcon(ApplicationIcon());
    SkipOnFailure([&] {
        SystemRandomSource random;
        OpenMakerSiteOccasionally(random, AppLauncher());
    });
    SkipOnFailure([&] { Splash::SplashShow(); });
    SkipOnFailure([&] { form1.LoadHandPointer(); });
    form1.FillFieldsFromStore();
    SkipOnFailure([&] { form1.ConnectAutomatically(); });
}
