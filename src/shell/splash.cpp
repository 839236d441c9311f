/*
 * Shows a borderless white picture window at start-up for a fixed pause, unless the ShowAgain
 * setting is nonzero. The window's check box writes that setting each time it is toggled.
 * SplashShow takes the first file of the program's Splash folder and lays the single window out
 * around it. It then centres the window, waits on nested event loops and hides it again.
 */
#include "splash.h"

#include "ui_splash.h"

#include "settingsstore.h"
#include "windowhelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <limits>

namespace {

// Divides by 15 and rounds to the nearest whole number: Twips(300) is 20 pixels and Twips(20) is
// 1.
constexpr int Twips(int twips) { return (twips + 7) / 15; }

// The white strip under the picture that holds the check box.
constexpr int kStripHeight = Twips(300);
constexpr int kCheckBottomGap = Twips(20);

}  // namespace

Splash::Splash()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::Splash>())
{
    ui->setupUi(this);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    ui->Check1->setPalette(white);
    // A button fills its background with the button colour unless told to use the window's.
    ui->Check1->setBackgroundRole(QPalette::Window);
    ui->Check1->setAutoFillBackground(true);
    // The setting is written at every toggle, so a ticked box keeps the splash from showing at the
    // next start.
    connect(ui->Check1, &QCheckBox::toggled, this, [](bool ticked) {
        WriteSetting(QStringLiteral("ShowAgain"), ticked ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

Splash::~Splash() = default;

Splash& Splash::instance()
{
    // Allocated once and never deleted, so the widget lives on, hidden, until the process ends.
    static Splash* splash = new Splash;
    return *splash;
}

QString Splash::PicturePath()
{
    const QDir folder(ProgramFile(QStringLiteral("Splash")));
    const QStringList files = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    return files.isEmpty() ? QString() : folder.filePath(files.first());
}

bool Splash::prepare(const QString& picturePath)
{
    const QPixmap picture(picturePath);
    if (picture.isNull())
        return false;
    setWindowTitle(QStringLiteral("Velquor"));
    ui->Image1->setPixmap(picture);
    const int width = picture.width();
    // The window is 20 pixels taller than the picture to make room for the check-box strip; a
    // 400x300 picture gives a 400x320 window.
    const int height = picture.height() + kStripHeight;
    ui->Image1->setGeometry(0, 0, width, height);
    setFixedSize(width, height);
    // Keeps the check box's horizontal place and puts its bottom edge 1 pixel above the window's
    // bottom edge.
    ui->Check1->move(ui->Check1->x(), height - ui->Check1->height() - kCheckBottomGap);
    ui->Line1->setGeometry(0, 0, 1, height);
    ui->Line2->setGeometry(0, 0, width, 1);
    ui->Line3->setGeometry(width - 1, 0, 1, height);
    ui->Line4->setGeometry(0, height - 1, width, 1);
    // The four lines form a one-pixel border; they are raised so the picture label does not cover
    // them.
    for (QFrame* line : {ui->Line1, ui->Line2, ui->Line3, ui->Line4})
        line->raise();
    return true;
}

void Splash::Pause(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 duration = qint64(seconds * 1000.0);
    // Re-arms a timer for whatever time the monotonic clock says is left, so the wait adds up to
    // the full duration; each timer is capped at the int range QTimer accepts.
    for (qint64 left = duration; left > 0; left = duration - clock.elapsed()) {
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(left, std::numeric_limits<int>::max())), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}

void Splash::SplashShow()
{
    // Defaults to "0", so the splash shows until the box has been ticked.
    if (SettingAsNumber(ReadSetting(QStringLiteral("ShowAgain"), QStringLiteral("0"))) != 0)
        return;
    const QString picture = PicturePath();
    if (picture.isEmpty() || !FileExists(picture))
        return;
    Splash& splash = instance();
    if (!splash.prepare(picture))
        return;
    splash.show();
    CenterForm(&splash);
    // Development builds wait 0.4 seconds and other builds wait 4, e.g. 4000 ms on the clock.
    Pause(IsDevelopmentRun() ? 0.4 : 4.0);
    splash.hide();
}
