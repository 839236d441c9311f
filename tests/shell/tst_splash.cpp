/*
 * Tests the splash window and its timed pause through the single Splash window. RunSplash arms a
 * 150 ms one-shot probe and then calls the blocking SplashShow, so the probe fires inside that
 * call's wait and records what the window shows. It can also act on the window, for example by
 * clicking its check box. The window lives for the whole process, so init clears settings, points
 * VELQUOR_PROGRAM_DIR at a fresh temporary folder and unticks the box without signals, and cleanup
 * hides the window again. The cases cover sizing and centring, how the ShowAgain setting is read,
 * what a tick stores, which file in the Splash folder is chosen, and how Pause waits.
 */
#include "splash.h"

#include "settingsstore.h"
#include "testenvironment.h"
#include "windowhelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <functional>

namespace {

// What one SplashShow call did, seen from outside while it ran and after it returned.
struct SplashRun {
    // Wall time measured around the SplashShow call, checked against ExpectedPauseMs.
    qint64 elapsedMs = 0;
    // True only if the window was up when the probe fired; when false, geometry, title and image
    // keep their empty defaults.
    bool seenDuringPause = false;
    QRect geometry;
    QString title;
    QImage image;
    bool hiddenAfter = false;
};

QWidget& SplashWindow()
{
    // Every helper and test reaches this same instance, which is why per-test state has to be
    // reset by hand in init and cleanup.
    return Splash::instance();
}

template <typename T>
T* Control(const char* name)
{
    // Looks the child up by object name and yields null if there is none; ClickCheckBox and init
    // dereference the result without checking.
    return SplashWindow().findChild<T*>(QString::fromLatin1(name));
}

// Runs SplashShow; `during` runs 150 ms in, while a pause of 0.4 s or more is still going on.
SplashRun RunSplash(const std::function<void()>& during = {})
{
    SplashRun run;
    // The probe can only fire while SplashShow runs an event loop. If SplashShow returns at once,
    // the local timer is destroyed unfired, so seenDuringPause stays false.
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QWidget& splash = SplashWindow();
        run.seenDuringPause = splash.isVisible();
        // A hidden window is neither captured nor handed to `during`, so callbacks never act on a
        // window that is not shown.
        if (!run.seenDuringPause)
            return;
        run.geometry = splash.geometry();
        run.title = splash.windowTitle();
        // grab paints the widget into a pixmap, so the image holds the drawn pixels that the frame
        // and colour checks read.
        run.image = splash.grab().toImage();
        if (during)
            during();
    });
    // 150 ms falls inside both possible pauses: 400 ms in a development run and 4000 ms otherwise.
    probe.start(150);
    QElapsedTimer clock;
    clock.start();
    Splash::SplashShow();
    run.elapsedMs = clock.elapsed();
    // Read straight after the call returns, so the window must be hidden inside SplashShow itself.
    run.hiddenAfter = !SplashWindow().isVisible();
    return run;
}

// The stored text as it is on disk, read without the program's store.
QString StoredShowAgain()
{
    // Opens the INI file directly, so the result is what reached the disk rather than a value the
    // program's store may hold. The "<missing>" default tells an absent key from an empty stored
    // string.
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    return file.value(QStringLiteral("Velquor/ShowAgain"), QStringLiteral("<missing>")).toString();
}

void ClickCheckBox()
{
    QCheckBox* box = Control<QCheckBox>("Check1");
    // Clicks through the real mouse path at a box-local point 8 px from the left edge and at
    // mid-height, so the box toggles and emits its signals as a user's click would.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

bool IsDark(QRgb pixel)
{
    // Each channel must be below 80, a loose threshold so the frame need not be pure black.
    return qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

qint64 ExpectedPauseMs()
{
    // Must match the pause SplashShow uses, or the timing bounds in the tests would be wrong.
    return IsDevelopmentRun() ? 400 : 4000;
}

} // namespace

class TestSplash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sizedToPictureAndCentred_data();
    void sizedToPictureAndCentred();
    void showAgainSetting_data();
    void showAgainSetting();
    void tickingHidesNextStart();
    void tickAndUntickKeepsShowing();
    void nothingToShow_data();
    void nothingToShow();
    void firstFileByName_data();
    void firstFileByName();
    void pauseLastsItsTime_data();
    void pauseLastsItsTime();
    void pauseHandlesEvents();
    void pauseDoesNotSpin();

private:
    QString splashFolder() const { return m_program->path() + QStringLiteral("/Splash"); }
    void writePicture(const QString& name, QSize size, const QColor& colour) const;

    // Replaced in every init and removed in cleanup, so each test starts with an empty program
    // folder.
    std::unique_ptr<QTemporaryDir> m_program;
};

void TestSplash::initTestCase()
{
    UsePrivateSettingsFolder();
}

void TestSplash::init()
{
    ClearSettings();
    m_program = std::make_unique<QTemporaryDir>();
    // SplashShow looks for its Splash folder under the folder this variable names, so every test's
    // pictures come from its own temporary folder.
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_program->path()));
    // The window lives for the whole process; start every test with its box cleared.
    QCheckBox* box = Control<QCheckBox>("Check1");
    // Blocking signals keeps the untick from running the box's change handling, which on a click
    // writes ShowAgain; the settings cleared above stay cleared.
    const QSignalBlocker quiet(box);
    box->setChecked(false);
}

void TestSplash::cleanup()
{
    // A window left up by a failed or interrupted test would otherwise carry into the next test's
    // visibility checks.
    SplashWindow().hide();
    m_program.reset();
    qunsetenv("VELQUOR_PROGRAM_DIR");
}

void TestSplash::writePicture(const QString& name, QSize size, const QColor& colour) const
{
    QDir().mkpath(splashFolder());
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    // QVERIFY returns only from this helper; the calling test keeps running but is already marked
    // failed.
    QVERIFY(picture.save(splashFolder() + QLatin1Char('/') + name, "PNG"));
}

void TestSplash::sizedToPictureAndCentred_data()
{
    QTest::addColumn<QSize>("picture");
    // 400 px wide, which is above 320, so the checks of the white strip right of the check box run
    // for this row.
    QTest::newRow("wide picture") << QSize(400, 150);
    // Narrower than the check box: the window keeps the picture's width and cuts the box off.
    QTest::newRow("very small picture") << QSize(40, 30);
}

void TestSplash::sizedToPictureAndCentred()
{
    QFETCH(QSize, picture);
    // Mid green is neither dark nor white, so picture pixels cannot be mistaken for frame or strip
    // pixels.
    writePicture(QStringLiteral("logo.png"), picture, QColor(0, 160, 0));
    QCheckBox* box = Control<QCheckBox>("Check1");

    const SplashRun run = RunSplash();
    QVERIFY(run.seenDuringPause);
    QVERIFY(run.hiddenAfter);
    QVERIFY(run.elapsedMs >= ExpectedPauseMs());
    // Allows 1.5 s beyond the pause for showing the window and scheduling delays.
    QVERIFY2(run.elapsedMs < ExpectedPauseMs() + 1500, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(run.title, QStringLiteral("Velquor"));

    const int width = picture.width();
    // The window adds a 20 px strip below the picture for the check box; a 400x150 picture gives a
    // 400x170 window.
    const int height = picture.height() + 20;
    QCOMPARE(run.geometry.size(), QSize(width, height));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A tolerance of 1 px allows for rounding when the leftover margins are odd.
    QVERIFY(qAbs(run.geometry.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(run.geometry.center().y() - screen.center().y()) <= 1);

    // The box is 281x25 at x 8, with its bottom one pixel above the window's bottom edge. For a
    // 170 px high window its top is at y 144; for the 40 px picture it runs past the window's
    // right edge.
    QCOMPARE(box->geometry(), QRect(8, height - 25 - 1, 281, 25));
    QCOMPARE(box->text(), QStringLiteral("Hide this at next startup"));
    QVERIFY(box->font().bold());

    const QImage& image = run.image;
    QCOMPARE(image.size(), QSize(width, height));
    // A one-pixel frame on all four edges, the picture inside it.
    for (int x = 0; x < width; ++x) {
        QVERIFY2(IsDark(image.pixel(x, 0)), qPrintable(QStringLiteral("top edge at x %1").arg(x)));
        QVERIFY2(IsDark(image.pixel(x, height - 1)), qPrintable(QStringLiteral("bottom edge at x %1").arg(x)));
    }
    for (int y = 0; y < height; ++y) {
        QVERIFY2(IsDark(image.pixel(0, y)), qPrintable(QStringLiteral("left edge at y %1").arg(y)));
        QVERIFY2(IsDark(image.pixel(width - 1, y)), qPrintable(QStringLiteral("right edge at y %1").arg(y)));
    }
    // The picture's centre and the first pixel inside the frame both show the picture colour, so
    // the picture starts right inside the one-pixel frame.
    QCOMPARE(QColor(image.pixel(width / 2, picture.height() / 2)), QColor(0, 160, 0));
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(0, 160, 0));
    if (width > 320) {
        // The strip right of the check box shows the window's white background, and the box
        // itself is white behind its caption.
        QCOMPARE(QColor(image.pixel(width - 20, picture.height() + 10)), QColor(Qt::white));
        // x 283 lies inside the box, which spans x 8 to 289, and past its caption. It is sampled
        // at the middle of the strip and 2 px above the window's bottom.
        QCOMPARE(QColor(image.pixel(8 + 275, picture.height() + 10)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(8 + 275, height - 3)), QColor(Qt::white));
    }
}

void TestSplash::showAgainSetting_data()
{
    // store says whether a value is written at all, stored is its text, and shown is whether the
    // splash should appear.
    QTest::addColumn<bool>("store");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("shown");
    QTest::newRow("missing") << false << QString() << true;
    QTest::newRow("0") << true << QStringLiteral("0") << true;
    QTest::newRow("0.0 is zero") << true << QStringLiteral("0.0") << true;
    QTest::newRow("not a number counts as 0") << true << QStringLiteral("abc") << true;
    QTest::newRow("empty counts as 0") << true << QString() << true;
    // By these rows, any value that reads as a nonzero number, including -1, hides the splash,
    // while text that does not read as a number counts as zero and shows it.
    QTest::newRow("1") << true << QStringLiteral("1") << false;
    QTest::newRow("1.0") << true << QStringLiteral("1.0") << false;
    QTest::newRow("-1") << true << QStringLiteral("-1") << false;
}

void TestSplash::showAgainSetting()
{
    QFETCH(bool, store);
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    writePicture(QStringLiteral("logo.png"), QSize(300, 100), Qt::blue);
    if (store)
        WriteSetting(QStringLiteral("ShowAgain"), stored);

    const SplashRun run = RunSplash();
    QCOMPARE(run.seenDuringPause, shown);
    QVERIFY(run.hiddenAfter);
    if (shown)
        QVERIFY(run.elapsedMs >= ExpectedPauseMs());
    else
        QVERIFY2(run.elapsedMs < 400, qPrintable(QString::number(run.elapsedMs)));
    // Reading the setting never writes it.
    QCOMPARE(StoredShowAgain(), store ? stored : QStringLiteral("<missing>"));
}

void TestSplash::tickingHidesNextStart()
{
    writePicture(QStringLiteral("logo.png"), QSize(300, 100), Qt::blue);
    QString storedRightAfterClick;
    bool stillUpAfterClick = false;
    const SplashRun first = RunSplash([&] {
        // Runs 150 ms into the first run's pause, while the window is still up.
        ClickCheckBox();
        storedRightAfterClick = StoredShowAgain();
        stillUpAfterClick = SplashWindow().isVisible();
    });
    QVERIFY(first.seenDuringPause);
    // The click writes "1" at once, not when the splash closes.
    QCOMPARE(storedRightAfterClick, QStringLiteral("1"));
    // The splash stays for the rest of its pause.
    QVERIFY(stillUpAfterClick);
    QVERIFY(first.elapsedMs >= ExpectedPauseMs());

    // The second run reads the stored "1" and skips both the window and the pause.
    const SplashRun next = RunSplash();
    QVERIFY(!next.seenDuringPause);
    QVERIFY2(next.elapsedMs < 400, qPrintable(QString::number(next.elapsedMs)));
    QCOMPARE(StoredShowAgain(), QStringLiteral("1"));
}

void TestSplash::tickAndUntickKeepsShowing()
{
    writePicture(QStringLiteral("logo.png"), QSize(300, 100), Qt::blue);
    QStringList stored;
    const SplashRun first = RunSplash([&] {
        ClickCheckBox();
        stored << StoredShowAgain();
        ClickCheckBox();
        stored << StoredShowAgain();
    });
    QVERIFY(first.seenDuringPause);
    // Each click writes at once: the tick stores "1" and the untick stores "0", and a stored zero
    // keeps the next start showing.
    QCOMPARE(stored, (QStringList{"1", "0"}));

    const SplashRun next = RunSplash();
    QVERIFY(next.seenDuringPause);
    QCOMPARE(StoredShowAgain(), QStringLiteral("0"));
}

void TestSplash::nothingToShow_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("no Splash folder") << QString();
    QTest::newRow("empty Splash folder") << QStringLiteral("empty");
    QTest::newRow("only a folder inside") << QStringLiteral("folder");
    QTest::newRow("only a hidden file") << QStringLiteral("hidden");
    QTest::newRow("first file is not a picture") << QStringLiteral("text");
}

void TestSplash::nothingToShow()
{
    QFETCH(QString, setup);
    // Every case except the first starts from an empty Splash folder.
    if (!setup.isEmpty())
        QVERIFY(QDir().mkpath(splashFolder()));
    if (setup == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(splashFolder() + QStringLiteral("/a.png")));
    if (setup == QLatin1String("hidden"))
        writePicture(QStringLiteral(".logo.png"), QSize(300, 100), Qt::blue);
    if (setup == QLatin1String("text")) {
        QFile text(splashFolder() + QStringLiteral("/a.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no picture\n");
        text.close();
        // b.png is a valid picture but sorts after a.png. Nothing being shown proves only the
        // first file by name is tried, and an unreadable one is not skipped past.
        writePicture(QStringLiteral("b.png"), QSize(300, 100), Qt::blue);
    }

    const SplashRun run = RunSplash();
    QVERIFY(!run.seenDuringPause);
    QVERIFY(run.hiddenAfter);
    // Every case must skip the pause entirely.
    QVERIFY2(run.elapsedMs < 400, qPrintable(QString::number(run.elapsedMs)));
}

void TestSplash::firstFileByName_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QSize>("expected");
    // Written in the order b, a, c, yet a.png, the first by name at 110x60, is expected.
    QTest::newRow("name order, not creation order")
        << QStringList() << QStringList{"b.png", "a.png", "c.png"} << QSize(110, 60);
    // "0 folder" sorts before every picture but is skipped, so b.png at 120x70 wins.
    QTest::newRow("folders do not count")
        << QStringList{"0 folder"} << QStringList{"c.png", "b.png"} << QSize(120, 70);
    QTest::newRow("hidden files do not count")
        << QStringList() << QStringList{".a.png", "c.png"} << QSize(130, 80);
}

void TestSplash::firstFileByName()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, pictures);
    QFETCH(QSize, expected);
    QDir().mkpath(splashFolder());
    for (const QString& folder : folders)
        QVERIFY(QDir(splashFolder()).mkpath(folder));
    // Each picture's size tells which one was used: a.png 110x60, b.png 120x70, c.png 130x80.
    for (const QString& name : pictures) {
        // The index comes from the first letter after an optional leading dot: ".a.png" gives 0
        // and c.png gives 2, so c.png is 130x80.
        const int index = name.at(name.startsWith(QLatin1Char('.')) ? 1 : 0).unicode() - 'a';
        writePicture(name, QSize(110 + 10 * index, 60 + 10 * index), Qt::darkCyan);
    }

    const SplashRun run = RunSplash();
    QVERIFY(run.seenDuringPause);
    // The window is 20 px taller than the picture; a 130x80 picture gives 130x100.
    QCOMPARE(run.geometry.size(), QSize(expected.width(), expected.height() + 20));
}

void TestSplash::pauseLastsItsTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::newRow("0.3 s") << 0.3;
    QTest::newRow("0.05 s") << 0.05;
    QTest::newRow("nothing") << 0.0;
}

void TestSplash::pauseLastsItsTime()
{
    QFETCH(double, seconds);
    QElapsedTimer clock;
    clock.start();
    Splash::Pause(seconds);
    const qint64 elapsed = clock.elapsed();
    // Truncated to whole milliseconds: 0.05 s gives 50 ms, and 0.0 gives 0, so a zero pause must
    // return within 500 ms.
    const qint64 wanted = qint64(seconds * 1000);
    QVERIFY2(elapsed >= wanted && elapsed < wanted + 500, qPrintable(QString::number(elapsed)));
}

void TestSplash::pauseHandlesEvents()
{
    QElapsedTimer clock;
    clock.start();
    qint64 firedAt = -1;
    // Due at 100 ms, this can only fire during Pause(0.3) if Pause runs the event loop; otherwise
    // firedAt stays -1.
    QTimer::singleShot(100, [&] { firedAt = clock.elapsed(); });
    Splash::Pause(0.3);
    QVERIFY(firedAt >= 100 && firedAt < 800);
}

void TestSplash::pauseDoesNotSpin()
{
    // Waiting on the event loop costs next to no processor time; reading the clock over and
    // over would cost the whole wait.
    QElapsedTimer wall;
    // std::clock counts processor time used by the process, not wall time.
    const std::clock_t cpuStart = std::clock();
    wall.start();
    Splash::Pause(0.5);
    const double wallSeconds = wall.elapsed() / 1000.0;
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    QVERIFY(wallSeconds >= 0.5);
    // Processor time must stay under half the wall time of the wait.
    QVERIFY2(cpuSeconds < 0.5 * wallSeconds,
             qPrintable(QStringLiteral("cpu %1 s over %2 s").arg(cpuSeconds).arg(wallSeconds)));
}

// QTEST_MAIN creates the application object the widgets need and runs the private slots in
// declaration order, calling init and cleanup around each one.
QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
