/*
 * Runs WindowFlow::start end to end against a temporary program folder, private settings and an
 * SQLite database, with a RecordingSkinEngine that records the skinning calls. The stored
 * connection details decide whether start stops on the connection window (Form1) or moves on to
 * the change window (Form2). Broken splash, cursor and skin files must each be skipped without
 * stopping the steps after them. init gives each test a fresh program folder, database fixture and
 * prompt and launcher recorders; cleanup tears them down in reverse order and hides the shared
 * splash. RecordingPrompts must stay empty in every test, so no path here may ask the user
 * anything.
 */
#include "windowflow.h"

#include "form1.h"
#include "form2.h"
#include "programend.h"
#include "recordinglauncher.h"
#include "recordingprompts.h"
#include "settingsstore.h"
#include "skinengine.h"
#include "splash.h"
#include "sqlitefixture.h"
#include "testenvironment.h"
#include "windowpointer.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Records the skinning calls instead of skinning; can be told to fail on loading.
class RecordingSkinEngine : public SkinEngine {
public:
    // With failOnLoad set, loadSkin throws after it has recorded its call, so a failing skin
    // leaves exactly one entry in calls.
    explicit RecordingSkinEngine(bool failOnLoad = false) : m_failOnLoad(failOnLoad) {}

    void loadSkin(const QString& path, const QString& section) override
    {
        calls << QStringLiteral("loadSkin(%1,%2)").arg(path, section);
        if (m_failOnLoad)
            throw std::runtime_error("skin component missing");
    }
    // Always reports 4. skinFileDrivesTheEngine expects the flow to pass 5 to setOptions, so the
    // test pins down what the flow derives from the options it reads.
    int options() const override
    {
        calls << QStringLiteral("options()");
        return 4;
    }
    void setOptions(int options) override { calls << QStringLiteral("setOptions(%1)").arg(options); }
    void setWindowSkinned(bool on) override { calls << QStringLiteral("setWindowSkinned(%1)").arg(on); }
    void setControlsSkinned(bool on) override { calls << QStringLiteral("setControlsSkinned(%1)").arg(on); }
    void applyToWindow(WId handle) override { calls << QStringLiteral("applyToWindow(%1)").arg(handle); }

    // Mutable because the const options() records into it too.
    mutable QStringList calls;

private:
    bool m_failOnLoad;
};

// Looks up a line edit of Form1 by object name. A wrong name gives a null pointer and crashes the
// test instead of failing it.
QString FieldText(Form1& form1, const char* name)
{
    return form1.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

// Writes the four settings the flow reads at start. No port setting is written, so the port field
// keeps its own value.
void StoreDetails(const ConnectionDetails& details)
{
    WriteSetting(QStringLiteral("MSServer"), details.server);
    WriteSetting(QStringLiteral("MSUser"), details.userName);
    WriteSetting(QStringLiteral("MSPassword"), details.password);
    WriteSetting(QStringLiteral("MSDatabase"), details.database);
}

// Creates any missing parent folders first, so paths such as Splash/a.jpg work in an empty program
// folder. A QVERIFY inside this void helper returns only from the helper, so the calling test
// carries on after a failed open.
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// One table with one row, enough for the change window to have something to list.
const QStringList kShopTables = {
    "CREATE TABLE Customers (CustomerID INTEGER, Name TEXT)",
    "INSERT INTO Customers VALUES (7, 'Anna')",
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void automaticConnection_data();
    void automaticConnection();
    void failedStepsAreSkipped_data();
    void failedStepsAreSkipped();
    void skinFileDrivesTheEngine_data();
    void skinFileDrivesTheEngine();
    void stepsRunInOrder();
    void shippedProgramFiles();
    void closingConnectionWindowEndsProgram();

private:
    // Joins with '/', which Qt accepts on every platform. Where the program builds a path itself,
    // the expected text is converted with QDir::toNativeSeparators.
    QString programFile(const QString& relative) const { return m_program->path() + QLatin1Char('/') + relative; }

    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<SqliteFixture> m_db;
    std::unique_ptr<RecordingPrompts> m_prompts;
    std::unique_ptr<RecordingLauncher> m_launcher;
    int m_endCalls = 0;
};

// Here ending the program only increments m_endCalls, so a test can check that closing a window
// asked for the end exactly once.
void TestStartup::initTestCase()
{
    SqliteFixture::InstallDriverList();
    UsePrivateSettingsFolder();
    SetProgramEndAction([this] { ++m_endCalls; });
}

// Each test gets a new temporary program folder, and VELQUOR_PROGRAM_DIR points ProgramFolder at
// it so the program finds the files the test writes there. The settings are cleared so that stored
// details from an earlier test cannot trigger an automatic connection.
void TestStartup::init()
{
    ClearSettings();
    m_program = std::make_unique<QTemporaryDir>();
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_program->path()));
    m_db = std::make_unique<SqliteFixture>();
    m_prompts = std::make_unique<RecordingPrompts>();
    m_launcher = std::make_unique<RecordingLauncher>();
    m_endCalls = 0;
}

// Splash::instance() is shared by all tests, so a splash left visible would show up in the next
// test's checks.
void TestStartup::cleanup()
{
    ResetProgramEnding();
    Splash::instance().hide();
    m_launcher.reset();
    m_prompts.reset();
    m_db.reset();
    m_program.reset();
}

void TestStartup::automaticConnection_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("emptyField");
    QTest::addColumn<bool>("reachesChangeWindow");
    QTest::addColumn<bool>("fileCreated");
    // The embedded driver creates a missing database file when it connects, so the file tells
    // whether a connection was attempted.
    QTest::newRow("stored details connect") << "shop.db" << QString() << true << true;
    // new.db does not exist beforehand. Complete details still lead to a connection attempt, which
    // creates the file and reaches the change window.
    QTest::newRow("new database file: attempt made") << "new.db" << QString() << true << true;
    // An emptied stored detail stops the flow before it connects, so no file appears.
    QTest::newRow("empty password: no attempt") << "new.db" << "MSPassword" << false << false;
    QTest::newRow("empty user name: no attempt") << "new.db" << "MSUser" << false << false;
    QTest::newRow("empty server: no attempt") << "new.db" << "MSServer" << false << false;
    // The driver cannot create a file in a missing folder, so the connection fails and start stays
    // on the connection window.
    QTest::newRow("unreachable database") << "missing-folder/none.db" << QString() << false << false;
}

void TestStartup::automaticConnection()
{
    QFETCH(QString, database);
    QFETCH(QString, emptyField);
    QFETCH(bool, reachesChangeWindow);
    QFETCH(bool, fileCreated);

    const QString path = m_db->folder() + QLatin1Char('/') + database;
    // Only the shop.db row gets a table beforehand; the other rows start with no file at all.
    if (database == QLatin1String("shop.db"))
        SqliteFixture::exec(path, kShopTables);
    // For a file that already existed, its existence says nothing about an attempt, so fileCreated
    // is checked only when this is false.
    const bool existedBefore = QFile::exists(path);
    StoreDetails(SqliteFixture::detailsFor(path));
    // Overwrites one of the four stored details with an empty string after all of them were
    // written.
    if (!emptyField.isEmpty())
        WriteSetting(emptyField, QString());

    WindowFlow flow;
    RecordingSkinEngine skin;
    flow.start(skin);

    // Exactly one of the two windows ends up visible.
    QCOMPARE(flow.connectionWindow().isVisible(), !reachesChangeWindow);
    QCOMPARE(flow.changeWindow() != nullptr, reachesChangeWindow);
    if (reachesChangeWindow)
        QVERIFY(flow.changeWindow()->isVisible());
    if (!existedBefore)
        QCOMPARE(QFile::exists(path), fileCreated);
    // The stored details stay in the connection window, and a failed check says nothing.
    QCOMPARE(FieldText(flow.connectionWindow(), "Text4"), path);
    QCOMPARE(m_prompts->calls().size(), 0);
}

void TestStartup::failedStepsAreSkipped_data()
{
    QTest::addColumn<QString>("splashFile");
    QTest::addColumn<QByteArray>("splashContent");
    QTest::addColumn<bool>("cursorIsFolder");
    QTest::addColumn<QByteArray>("cursorContent");
    QTest::addColumn<bool>("skinFails");
    QTest::newRow("splash file is not a picture")
        << "a.jpg" << QByteArray("plain text") << false << QByteArray() << false;
    // Eleven bytes, fewer than the 22 that a .cur directory header and one entry take in
    // ReadHotSpot's count.
    QTest::newRow("cursor file is garbage")
        << QString() << QByteArray() << false << QByteArray("\x00\x00\x02\x00garbage", 11) << false;
    // mkpath turns HAND-M.CUR into a folder, which cannot be read as a file.
    QTest::newRow("cursor name is a folder") << QString() << QByteArray() << true << QByteArray() << false;
    QTest::newRow("skin component fails") << QString() << QByteArray() << false << QByteArray() << true;
    // Every failure in one run, including a .png name on content that does not match it.
    QTest::newRow("all at once")
        << "a.png" << QByteArray("GIF89a broken") << false << QByteArray("not a cursor") << true;
}

void TestStartup::failedStepsAreSkipped()
{
    QFETCH(QString, splashFile);
    QFETCH(QByteArray, splashContent);
    QFETCH(bool, cursorIsFolder);
    QFETCH(QByteArray, cursorContent);
    QFETCH(bool, skinFails);

    // Each broken file is written only where its row asks for it; in the other rows those steps
    // find nothing and skip on their own.
    if (!splashFile.isEmpty())
        WriteFile(programFile(QStringLiteral("Splash/") + splashFile), splashContent);
    if (cursorIsFolder)
        QVERIFY(QDir().mkpath(programFile(QStringLiteral("HAND-M.CUR"))));
    if (!cursorContent.isEmpty())
        WriteFile(programFile(QStringLiteral("HAND-M.CUR")), cursorContent);
    // The skin step runs only when x/o.cjs is an ordinary file, so the failing engine is reached
    // only through this file.
    if (skinFails)
        WriteFile(programFile(QStringLiteral("x/o.cjs")), "QWidget { color: black; }");
    const QString path = m_db->databasePath();
    SqliteFixture::exec(path, kShopTables);
    StoreDetails(SqliteFixture::detailsFor(path));

    WindowFlow flow;
    RecordingSkinEngine skin(skinFails);
    QElapsedTimer clock;
    clock.start();
    flow.start(skin);

    // Every later step still ran: the fields were filled and the automatic "Next >" went ahead.
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(FieldText(flow.connectionWindow(), "Text1"), QStringLiteral("localhost"));
    QVERIFY(flow.changeWindow());
    QVERIFY(flow.changeWindow()->isVisible());
    QVERIFY(!flow.connectionWindow().isVisible());
    // Garbage content, a folder and a missing file all leave the window without a custom picture.
    QVERIFY(!flow.connectionWindow().pointer()->hasCustomPicture());
    QCOMPARE(flow.connectionWindow().windowTitle(), QStringLiteral("Velquor"));
    // One recorded call when the engine throws from loadSkin. There are none otherwise, because
    // those rows write no skin file.
    QCOMPARE(skin.calls.size(), skinFails ? 1 : 0);
    QCOMPARE(m_prompts->calls().size(), 0);
}

void TestStartup::skinFileDrivesTheEngine_data()
{
    QTest::addColumn<QString>("skinPath");
    QTest::addColumn<bool>("applied");
    QTest::newRow("skin file present") << "x/o.cjs" << true;
    QTest::newRow("no skin file") << QString() << false;
    // The trailing slash makes the test create a folder named o.cjs, which is not an ordinary
    // file, so no engine call is expected.
    QTest::newRow("a folder of that name") << "x/o.cjs/" << false;
}

void TestStartup::skinFileDrivesTheEngine()
{
    QFETCH(QString, skinPath);
    QFETCH(bool, applied);
    if (skinPath.endsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkpath(programFile(skinPath)));
    else if (!skinPath.isEmpty())
        WriteFile(programFile(skinPath), "QWidget { }");

    WindowFlow flow;
    RecordingSkinEngine skin;
    flow.start(skin);

    QStringList expected;
    if (applied) {
        // The path reaches loadSkin with the platform's native separators and an empty section.
        // options() is read before setOptions, and applyToWindow receives the connection window's
        // native handle last.
        expected = QStringList{
            QStringLiteral("loadSkin(%1,)").arg(QDir::toNativeSeparators(programFile(QStringLiteral("x/o.cjs")))),
            QStringLiteral("options()"),
            QStringLiteral("setOptions(5)"),
            QStringLiteral("setWindowSkinned(1)"),
            QStringLiteral("setControlsSkinned(1)"),
            QStringLiteral("applyToWindow(%1)").arg(flow.connectionWindow().winId()),
        };
    }
    QCOMPARE(skin.calls, expected);
    QVERIFY(flow.connectionWindow().isVisible());
}

void TestStartup::stepsRunInOrder()
{
    // A picture in Splash/ and a stored server name: during the splash pause the connection
    // window already has its caption and place but is not shown and not yet filled.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QDir().mkpath(programFile(QStringLiteral("Splash")));
    QVERIFY(picture.save(programFile(QStringLiteral("Splash/logo.png"))));
    // Only the server is stored, so start ends on the connection window rather than connecting.
    WriteSetting(QStringLiteral("MSServer"), QStringLiteral("abc"));

    WindowFlow flow;
    Form1& form1 = flow.connectionWindow();
    bool splashUp = false;
    // Starts as true, and serverDuringSplash starts as a marker text, so a probe that never fires
    // fails the checks instead of passing them.
    bool form1Shown = true;
    QString serverDuringSplash = QStringLiteral("<not probed>");
    QString titleDuringSplash;
    // The probe has to run before start returns, so its results show the state during the splash
    // pause.
    QTimer::singleShot(150, [&] {
        splashUp = Splash::instance().isVisible();
        form1Shown = form1.isVisible();
        serverDuringSplash = FieldText(form1, "Text1");
        titleDuringSplash = form1.windowTitle();
    });
    RecordingSkinEngine skin;
    flow.start(skin);

    QVERIFY(splashUp);
    QVERIFY(!form1Shown);
    QCOMPARE(serverDuringSplash, QString());
    QCOMPARE(titleDuringSplash, QStringLiteral("Velquor"));
    QVERIFY(!Splash::instance().isVisible());
    QVERIFY(form1.isVisible());
    QCOMPARE(FieldText(form1, "Text1"), QStringLiteral("abc"));
    // The port field shows 1433 although no port setting was written.
    QCOMPARE(FieldText(form1, "Text9"), QStringLiteral("1433"));
    QVERIFY(!form1.windowIcon().isNull());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A tolerance of one pixel, since centring on integer coordinates can round either way.
    QVERIFY(qAbs(form1.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form1.frameGeometry().center().y() - screen.center().y()) <= 1);
    QCOMPARE(m_prompts->calls().size(), 0);
}

void TestStartup::shippedProgramFiles()
{
    // The files installed beside the program: the splash picture shows, the hand pointer loads
    // with its hot spot at the fingertip, the help picture is a picture.
    const QString shipped = qEnvironmentVariable("VELQUOR_SOURCE_DIR") + QStringLiteral("/resources/program");
    QDir shippedDir(shipped);
    QVERIFY(shippedDir.exists());
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(shipped));
    const QImage splashPicture(shipped + QStringLiteral("/Splash/velquor-splash.png"));
    QVERIFY(!splashPicture.isNull());
    QVERIFY(!QImage(shipped + QStringLiteral("/local-connection-example.jpg")).isNull());

    WindowFlow flow;
    QSize splashSize;
    QTimer::singleShot(150, [&] { splashSize = Splash::instance().size(); });
    RecordingSkinEngine skin;
    flow.start(skin);

    // The splash window is the size of the picture plus 20 pixels of height.
    QCOMPARE(splashSize, splashPicture.size() + QSize(0, 20));
    WindowPointer* pointer = flow.connectionWindow().pointer();
    QVERIFY(pointer->hasCustomPicture());
    pointer->set(PointerKind::Custom);
    const QCursor hand = flow.connectionWindow().cursor();
    QCOMPARE(hand.pixmap().size(), QSize(32, 32));
    QCOMPARE(hand.hotSpot(), QPoint(10, 0));
    // The fingertip: the topmost row holds the hot spot's pixel and nothing far from it.
    const QImage image = hand.pixmap().toImage();
    QVERIFY(qAlpha(image.pixel(10, 0)) > 0);
    // Every opaque pixel in row 0 must lie within two columns of x = 10, so the tip is a narrow
    // point at the hot spot.
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, 0)) > 0)
            QVERIFY(qAbs(x - 10) <= 2);
    }
}

void TestStartup::closingConnectionWindowEndsProgram()
{
    WindowFlow flow;
    RecordingSkinEngine skin;
    flow.start(skin);
    QVERIFY(flow.connectionWindow().isVisible());
    // close() returns true, so the close was accepted, and the end action ran exactly once.
    QVERIFY(flow.connectionWindow().close());
    QCOMPARE(m_endCalls, 1);
    QVERIFY(!flow.connectionWindow().isVisible());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
