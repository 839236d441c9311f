/*
 * Small helpers the windows share: finding files under the program folder, centring windows on the
 * primary screen, and painting windows and their labels and boxes in the button-face colour.
 * ApplySkin drives the skin engine in the order SkinEngine documents, only when the skin file
 * exists. The maker site opens on about one start in a hundred, and the icon comes from
 * compiled-in resources. Randomness and the browser arrive through RandomSource and
 * DesktopLauncher, so tests can replace them.
 */
#include "windowhelpers.h"

#include "buildconfig.h"
#include "desktoplauncher.h"
#include "randomsource.h"
#include "skinengine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QIcon>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <cmath>

QString ProgramFolder()
{
    // The environment variable, when it is non-empty, overrides the executable's folder.
    const QString fromEnvironment = qEnvironmentVariable("VELQUOR_PROGRAM_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath();
}

QString ProgramFile(const QString& relative)
{
    QString folder = QDir::fromNativeSeparators(ProgramFolder());
    // Trailing slashes are dropped but a lone "/" is kept: "C:/App/" with "Splash" gives
    // "C:/App/Splash" (in native separators), and a root folder gives "/Splash".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + QDir::fromNativeSeparators(relative));
}

void CenterForm(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    const QRect screenArea = screen->geometry();
    // Uses the frame size and floors half of the leftover space: a 1920-wide screen and an
    // 801-wide frame put the left edge at 559. A window larger than the screen gets a negative
    // offset.
    const QSize outer = window->frameGeometry().size();
    const double left = (screenArea.width() - outer.width()) / 2.0;
    const double top = (screenArea.height() - outer.height()) / 2.0;
    window->move(screenArea.left() + static_cast<int>(std::floor(left)),
                 screenArea.top() + static_cast<int>(std::floor(top)));
}

QVariant NullToValue(const QVariant& value, const QVariant& fallback)
{
    // Both an invalid QVariant and a typed null count as missing.
    if (!value.isValid() || value.isNull())
        return fallback;
    return value;
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The empty path, and a path whose modification time cannot be read, both count as absent.
    return info.exists() && info.lastModified().isValid();
}

bool IsDevelopmentRun()
{
#ifdef VELQUOR_DEVELOPMENT_RUN
    return true;
#else
    return false;
#endif
}

QColor ButtonFaceColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

namespace {

void FillWithButtonFace(QWidget* widget, const QColor& face)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, face);
    // Sets both Window and the widget's own background role, which may differ, so the fill uses
    // the face colour either way.
    palette.setColor(widget->backgroundRole(), face);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

bool TakesButtonFace(const QWidget* widget)
{
    return qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QCheckBox*>(widget)
        || qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QLabel*>(widget);
}

} // namespace

void ApplyButtonFaceColors(QWidget* window)
{
    if (!window)
        return;
    const QColor face = ButtonFaceColor();
    FillWithButtonFace(window, face);
    // findChildren searches all descendants, so labels and boxes inside group boxes are covered
    // too.
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (TakesButtonFace(child))
            FillWithButtonFace(child, face);
    }
}

void ApplySkin(QWidget* window, SkinEngine& engine)
{
    const QString path = ProgramFile(QStringLiteral("x/o.cjs"));
    // Only an ordinary, visible file counts: not a folder of that name, a hidden file or a
    // link that leads nowhere.
    const QFileInfo info(path);
    // Without that file nothing changes, not even the colours.
    if (!info.exists() || !info.isFile() || info.isHidden())
        return;
    ApplyButtonFaceColors(window);
    // loadSkin may throw, e.g. the shipped engine's Failure when the file cannot be read; the
    // exception reaches the caller after the colours have already changed.
    engine.loadSkin(path, QString());
    // Sets the lowest option bit and keeps whatever other bits the engine reports.
    engine.setOptions(engine.options() | 1);
    engine.setWindowSkinned(true);
    engine.setControlsSkinned(true);
    engine.applyToWindow(window->winId());
}

void OpenMakerSiteOccasionally(RandomSource& random, DesktopLauncher& launcher)
{
    // uniform() in [0, 1) times 100 truncates to 0 through 99, so r runs from 1 to 100 and equals
    // 7 on about one call in a hundred; a scripted 0.065 gives 6 + 1 = 7.
    const int r = static_cast<int>(random.uniform() * 100) + 1;
    if (r == 7)
        launcher.openUrl(QUrl(QString::fromUtf8(kMakerSite)));
}

void OpenMakerSiteOccasionally()
{
    // Each call seeds a fresh generator from the current second.
    SystemRandomSource random;
    OpenMakerSiteOccasionally(random, AppLauncher());
}

// Outside any namespace, as Q_INIT_RESOURCE requires: the resources live in a static library,
// whose registration the linker would otherwise drop.
static void RegisterVelquorResources()
{
    Q_INIT_RESOURCE(velquor);
}

namespace {

class CenterOnFirstShow : public QObject {
public:
    // Parented to the window, so the filter is deleted with the window if the window is never
    // shown.
    explicit CenterOnFirstShow(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            CenterForm(window);
            // Removes itself after the first Show, so later shows keep the window's current place.
            deleteLater();
        }
        // Returns false so that the Show event still reaches the window.
        return false;
    }
};

}  // namespace

void CenterWhenFirstShown(QWidget* window)
{
    new CenterOnFirstShow(window);
}

QIcon ApplicationIcon()
{
    // The static's initialiser runs once, on the first call, so the resources are registered
    // before the first lookup.
    static const bool registered = (RegisterVelquorResources(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/velquor/velquor.png"));
}
