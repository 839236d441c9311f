/*
 * Tests the shared window helpers. They cover program-relative paths taken from
 * VELQUOR_PROGRAM_DIR, centring, variant null handling, file checks, button-face colouring, skin
 * application and occasionally opening the maker site. Skinning goes through RecordingSkinEngine,
 * which logs every engine call in order and notes the window's background at load time, so both
 * ApplySkin's call sequence and its colouring before the load can be compared. ShippedSkinEngine
 * is then run against a real file. WhiteWindow supplies widgets with a white palette background to
 * show which of them receive the button face, and ScriptedRandom fixes the random draw.
 */
#include "buildconfig.h"
#include "failure.h"
#include "randomsource.h"
#include "recordinglauncher.h"
#include "skinengine.h"
#include "windowhelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Records the calls ApplySkin makes, and the window's background at the moment the skin is loaded.
class RecordingSkinEngine : public SkinEngine {
public:
    // The window is compared against the handle that applyToWindow receives, and the options value
    // is what options() reports.
    explicit RecordingSkinEngine(QWidget* window, int options) : m_window(window), m_options(options) {}

    void loadSkin(const QString& path, const QString& section) override
    {
        calls << QStringLiteral("loadSkin(%1,%2)").arg(path, section);
        // Noting the background here lets the test prove that colouring was done before the skin
        // was loaded.
        backgroundAtLoad = m_window->palette().color(QPalette::Window);
    }
    int options() const override
    {
        // options() is const yet logs its call, which is why calls is mutable.
        calls << QStringLiteral("options");
        return m_options;
    }
    void setOptions(int options) override { calls << QStringLiteral("setOptions(%1)").arg(options); }
    void setWindowSkinned(bool on) override { calls << QStringLiteral("setWindowSkinned(%1)").arg(on); }
    void setControlsSkinned(bool on) override { calls << QStringLiteral("setControlsSkinned(%1)").arg(on); }
    void applyToWindow(WId handle) override
    {
        // winId() gives m_window a native handle if it has none, so the comparison always has a
        // defined value.
        calls << QStringLiteral("applyToWindow(%1)").arg(handle == m_window->winId() ? "window" : "other");
    }

    mutable QStringList calls;
    QColor backgroundAtLoad;

private:
    QWidget* m_window;
    int m_options;
};

class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(double value) : m_value(value) {}
    // Every draw returns the same value, so each data row fixes the outcome.
    double uniform() override { return m_value; }

private:
    double m_value;
};

// A window whose white backgrounds come from the palette, as the .ui files give them.
struct WhiteWindow {
    QWidget window;
    // Every child is parented to the window or the frame, so destroying the struct deletes them
    // all.
    QGroupBox* frame = new QGroupBox(QStringLiteral("Frame1"), &window);
    QLabel* label = new QLabel(QStringLiteral("Server"), frame);
    QCheckBox* check = new QCheckBox(QStringLiteral("Local Connection"), frame);
    QRadioButton* option = new QRadioButton(QStringLiteral("Option1"), &window);
    QLineEdit* text = new QLineEdit(frame);
    QPushButton* button = new QPushButton(QStringLiteral("Next >"), &window);

    WhiteWindow()
    {
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        // Without autoFillBackground the palette's window colour would not be drawn.
        window.setAutoFillBackground(true);
        window.resize(400, 300);
        frame->setGeometry(10, 10, 300, 200);
        label->setGeometry(10, 20, 80, 20);
        check->setGeometry(10, 50, 150, 20);
        text->setGeometry(10, 80, 150, 20);
        option->setGeometry(10, 220, 100, 20);
        button->setGeometry(320, 260, 70, 30);
    }
    // These are the widgets expected to take the button face; the text field and the push button
    // are left out. const_cast is needed because a const method hands out non-const pointers.
    QList<QWidget*> faced() const { return {&const_cast<QWidget&>(window), frame, label, check, option}; }
};

bool HasButtonFace(QWidget* widget)
{
    // Needs both the fill flag and the colour under the widget's own background role; a palette
    // colour that is never filled would not be drawn.
    return widget->autoFillBackground() && widget->palette().color(widget->backgroundRole()) == ButtonFaceColor();
}

} // namespace

class TestWindowHelpers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void programFile();
    void centerForm_data();
    void centerForm();
    void nullToValue_data();
    void nullToValue();
    void fileExists_data();
    void fileExists();
    void developmentRunFollowsTheBuild();
    void buttonFaceColors();
    void applySkin_data();
    void applySkin();
    void shippedEngineAppliesTheStyleSheet();
    void makerSite_data();
    void makerSite();

private:
    std::unique_ptr<QTemporaryDir> m_programDir;
};

void TestWindowHelpers::init()
{
    m_programDir = std::make_unique<QTemporaryDir>();
    // ProgramFile resolves relative paths against this folder.
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_programDir->path()));
}

void TestWindowHelpers::programFile()
{
    // The relative part is joined with '/' and the result is returned with native separators.
    QCOMPARE(ProgramFile(QStringLiteral("x/o.cjs")), QDir::toNativeSeparators(m_programDir->path() + "/x/o.cjs"));
    // A trailing slash on the folder must not produce a doubled separator.
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_programDir->path() + '/'));
    QCOMPARE(ProgramFile(QStringLiteral("HAND-M.CUR")), QDir::toNativeSeparators(m_programDir->path() + "/HAND-M.CUR"));
    qunsetenv("VELQUOR_PROGRAM_DIR");
    // With the variable unset, the folder falls back to the application's directory.
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
}

void TestWindowHelpers::centerForm_data()
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << QSize(200, 100);
    QTest::newRow("odd margins") << QSize(201, 101);
    // Larger than the screen, yet still centred, so its outer edge must start before the screen's
    // origin.
    QTest::newRow("wider than the screen") << QSize(screen.width() + 300, 100);
    QTest::newRow("taller than the screen") << QSize(100, screen.height() + 300);
}

void TestWindowHelpers::centerForm()
{
    QFETCH(QSize, size);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget window;
    window.resize(size);
    CenterForm(&window);

    // frameGeometry includes any window decoration, so the whole outer rectangle is what gets
    // centred.
    const QRect outer = window.frameGeometry();
    QVERIFY2(qAbs(outer.center().x() - screen.center().x()) <= 1, qPrintable(QString::number(outer.x())));
    QVERIFY2(qAbs(outer.center().y() - screen.center().y()) <= 1, qPrintable(QString::number(outer.y())));
    // The outer edge lies before the screen's origin exactly when the window is larger than the
    // screen; a window that fits is never pushed off it.
    QCOMPARE(outer.x() < screen.x(), size.width() > screen.width());
    QCOMPARE(outer.y() < screen.y(), size.height() > screen.height());
}

void TestWindowHelpers::nullToValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    const QVariant fallback(QStringLiteral("FALLBACK"));

    // An invalid variant and typed nulls fall back, while empty text and 0 count as real values
    // and pass through unchanged.
    QTest::newRow("invalid (ODBC null)") << QVariant() << fallback;
    QTest::newRow("null of string type") << QVariant(QMetaType::fromType<QString>()) << fallback;
    QTest::newRow("null of int type") << QVariant(QMetaType::fromType<int>()) << fallback;
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
    QTest::newRow("0") << QVariant(0) << QVariant(0);
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("abc"));
}

void TestWindowHelpers::nullToValue()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    const QVariant result = NullToValue(value, QVariant(QStringLiteral("FALLBACK")));
    QCOMPARE(result, expected);
    // Comparing types as well fails a result that equals the expected value only after conversion.
    QCOMPARE(result.metaType(), expected.metaType());
}

void TestWindowHelpers::fileExists_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("expected");

    QTest::newRow("existing file") << "HAND-M.CUR" << true;
    QTest::newRow("missing file") << "Splash.jpg" << false;
    QTest::newRow("folder does not exist") << "nowhere/HAND-M.CUR" << false;
    // A path that runs through a regular file must give false.
    QTest::newRow("path through a file") << "HAND-M.CUR/inner" << false;
}

void TestWindowHelpers::fileExists()
{
    QFETCH(QString, relative);
    QFETCH(bool, expected);
    QFile file(ProgramFile(QStringLiteral("HAND-M.CUR")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(FileExists(ProgramFile(relative)), expected);
    // An empty path counts as missing.
    QVERIFY(!FileExists(QString()));
}

void TestWindowHelpers::developmentRunFollowsTheBuild()
{
    QCOMPARE(IsDevelopmentRun(), bool(EXPECT_DEVELOPMENT_RUN));
}

void TestWindowHelpers::buttonFaceColors()
{
    WhiteWindow w;
    // If the button face were white, every colour check below would pass without anything having
    // changed.
    QVERIFY(ButtonFaceColor() != QColor(Qt::white));
    const QColor buttonFace = w.button->palette().color(QPalette::Button);
    // A yellow base makes any field that wrongly received the button face easy to see.
    w.text->setPalette([&] { QPalette p = w.text->palette(); p.setColor(QPalette::Base, Qt::yellow); return p; }());

    ApplyButtonFaceColors(&w.window);

    for (QWidget* widget : w.faced())
        QVERIFY2(HasButtonFace(widget), widget->metaObject()->className());
    // Text fields and push buttons keep their colours.
    QCOMPARE(w.text->palette().color(QPalette::Base), QColor(Qt::yellow));
    // Grabs the field to confirm the yellow is actually painted, not only set in the palette.
    QCOMPARE(QColor(w.text->grab().toImage().pixel(w.text->rect().center())), QColor(Qt::yellow));
    QCOMPARE(w.button->palette().color(QPalette::Button), buttonFace);
    QVERIFY(!w.button->autoFillBackground() && !w.text->autoFillBackground());
    // What is drawn, not just what is set: the window's free area and a label's background.
    const QImage image = w.window.grab().toImage();
    // (390, 10) lies right of the frame, which ends at x 310, and above the button, which starts
    // at y 260, so it shows the window's own background.
    QCOMPARE(QColor(image.pixel(390, 10)), ButtonFaceColor());
    // (78, 18) sits near the bottom-right corner of the 80x20 label, past its short caption, so
    // the pixel is background rather than text.
    QCOMPARE(QColor(w.label->grab().toImage().pixel(78, 18)), ButtonFaceColor());
}

void TestWindowHelpers::applySkin_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("skinned");

    QTest::newRow("no skin file") << "none" << 0 << false;
    QTest::newRow("folder named o.cjs") << "folder" << 0 << false;
    // A symbolic link whose target does not exist.
    QTest::newRow("link that leads nowhere") << "dangling" << 0 << false;
    QTest::newRow("only a hidden dot file beside it") << "dotfile" << 0 << false;
#ifdef Q_OS_WIN
    // Only on Windows can the skin file itself carry the hidden attribute; such a file is ignored.
    QTest::newRow("hidden skin file") << "hidden" << 0 << false;
#endif
    // Options 4 becomes 5 once bit 1 is set; 5 already has it and stays 5.
    QTest::newRow("ordinary file") << "file" << 4 << true;
    QTest::newRow("bit already set") << "file" << 5 << true;
}

void TestWindowHelpers::applySkin()
{
    QFETCH(QString, setup);
    QFETCH(int, options);
    QFETCH(bool, skinned);

    // The skin path is always x/o.cjs; setup decides what, if anything, sits there.
    const QString skin = ProgramFile(QStringLiteral("x/o.cjs"));
    QVERIFY(QDir().mkpath(ProgramFile(QStringLiteral("x"))));
    if (setup == "folder")
        QVERIFY(QDir().mkpath(skin));
    else if (setup == "dangling")
        QVERIFY(QFile::link(ProgramFile(QStringLiteral("x/gone.cjs")), skin));
    else if (setup == "file" || setup == "hidden" || setup == "dotfile") {
        // For the dotfile case the content goes to .o.cjs, which leaves o.cjs itself missing.
        QFile file(setup == "dotfile" ? ProgramFile(QStringLiteral("x/.o.cjs")) : skin);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("QWidget { color: navy; }");
    }
#ifdef Q_OS_WIN
    if (setup == "hidden")
        SetFileAttributesW(reinterpret_cast<const wchar_t*>(skin.utf16()), FILE_ATTRIBUTE_HIDDEN);
#endif

    WhiteWindow w;
    RecordingSkinEngine engine(&w.window, options);
    ApplySkin(&w.window, engine);

    if (!skinned) {
        // Without a usable skin the engine is never touched and the window stays white, so
        // colouring happens only together with a skin.
        QVERIFY(engine.calls.isEmpty());
        QCOMPARE(w.window.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!HasButtonFace(w.label));
        return;
    }
    // Exact order: load with an empty section, read options, write them back with bit 1 set,
    // enable window and control skinning, then apply to the window's own handle.
    const QStringList expected{
        QStringLiteral("loadSkin(%1,)").arg(skin),
        QStringLiteral("options"),
        QStringLiteral("setOptions(%1)").arg(options | 1),
        QStringLiteral("setWindowSkinned(1)"),
        QStringLiteral("setControlsSkinned(1)"),
        QStringLiteral("applyToWindow(window)"),
    };
    QCOMPARE(engine.calls, expected);
    // The background was already the button face when loadSkin ran.
    QCOMPARE(engine.backgroundAtLoad, ButtonFaceColor());
    for (QWidget* widget : w.faced())
        QVERIFY(HasButtonFace(widget));
}

void TestWindowHelpers::shippedEngineAppliesTheStyleSheet()
{
    QVERIFY(QDir().mkpath(ProgramFile(QStringLiteral("x"))));
    QFile file(ProgramFile(QStringLiteral("x/o.cjs")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("QPushButton { color: navy; }");
    file.close();

    QWidget window;
    ShippedSkinEngine engine;
    ApplySkin(&window, engine);
    // The shipped engine puts the file's text unchanged into the window's style sheet.
    QCOMPARE(window.styleSheet(), QStringLiteral("QPushButton { color: navy; }"));

    ShippedSkinEngine unreadable;
    // Loading a file that does not exist throws Failure.
    QVERIFY_THROWS_EXCEPTION(Failure, unreadable.loadSkin(ProgramFile(QStringLiteral("x/none.cjs")), QString()));
}

void TestWindowHelpers::makerSite_data()
{
    QTest::addColumn<double>("draw");
    QTest::addColumn<bool>("opens");

    // By the row names a draw becomes r = floor(draw × 100) + 1, so 0.06 gives 7 and 0.9999999
    // gives 100, and only r = 7 opens the site.
    QTest::newRow("0 gives r=1") << 0.0 << false;
    QTest::newRow("0.06 gives r=7") << 0.06 << true;
    QTest::newRow("just below 0.07 gives r=7") << 0.0699999 << true;
    QTest::newRow("0.07 gives r=8") << 0.07 << false;
    QTest::newRow("just below 0.06 gives r=6") << 0.0599999 << false;
    QTest::newRow("highest draw gives r=100") << 0.9999999 << false;
}

void TestWindowHelpers::makerSite()
{
    QFETCH(double, draw);
    QFETCH(bool, opens);

    // The launcher gathers the URLs the code asks to open; an empty list means nothing was opened.
    RecordingLauncher launcher;
    ScriptedRandom random(draw);
    OpenMakerSiteOccasionally(random, AppLauncher());
    const QList<QUrl> expected = opens ? QList<QUrl>{QUrl(QString::fromUtf8(kMakerSite))} : QList<QUrl>{};
    QCOMPARE(launcher.urls(), expected);
}

QTEST_MAIN(TestWindowHelpers)
#include "tst_windowhelpers.moc"
