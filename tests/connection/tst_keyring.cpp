/*
 * Launches the program's connection step as a child process against a real Secret Service and
 * checks where the password ends up. init() gives each test a fresh settings folder. The test then
 * seeds the INI file or the keyring and calls start(), which runs the step with that folder as
 * XDG_CONFIG_HOME and parses what it prints. inFile() then reads the INI file with QSettings, and
 * inKeyring() asks secret-tool, so both stores are checked from outside the step.
 */
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What one run of the step printed. ran is true only when the step finished within the minute with
// exit code 0; otherwise both strings stay empty.
struct Shown {
    QString password;
    QString place;
    bool ran = false;
};

// The label texts the step prints after "place=", compared exactly with Shown::place.
const QString kKeyring = QStringLiteral("Password kept in the desktop's keyring");
const QString kFile = QStringLiteral("Password kept in the settings file");

}  // namespace

// The password in the desktop's real keyring: GNOME Keyring's Secret Service in a D-Bus session
// of the test's own (with_secret_service.sh), reached by the connection window through
// QtKeychain in a process of its own for each start, as the program starts.
class TestKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void storedAndReadBackAtStart();
    void movedFromTheSettingsFile();
    void fileKeepsItWithoutService();
    void fileKeepsItWhenTheKeyringRefuses();

private:
    Shown start(const QString& typed = QString(), const QString& busAddress = QString());
    QString settingsFile() const { return m_config->path() + QStringLiteral("/Tavrenix/Velquor.ini"); }
    // QtKeychain files an entry under the attributes "server" (the service) and "user" (the key).
    QString entryKey() const { return QStringLiteral("MSPassword in ") + settingsFile(); }
    void storeInFile(const QString& password);
    QVariant inFile() const;
    QString inKeyring() const;
    bool runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const;

    // Replaced in every init(), which drops the previous folder, so no test reads another test's
    // settings file or entry key.
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestKeyring::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("VELQUOR_KEYRING_PASSWORD"))
        QSKIP("Runs inside with_secret_service.sh, which starts the Secret Service.");
}

void TestKeyring::init()
{
    // The folder is made first because entryKey() is built from its path. The result of the clear
    // is ignored, so a missing entry does not fail the test.
    m_config = std::make_unique<QTemporaryDir>();
    runTool(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("server"), QStringLiteral("Velquor"),
                                            QStringLiteral("user"), entryKey()});
}

bool TestKeyring::runTool(const QString& program, const QStringList& arguments, const QByteArray& input) const
{
    QProcess tool;
    tool.start(program, arguments);
    // Closing the write channel lets a tool that reads stdin see the end of its input instead of
    // blocking until the 20 s limit.
    tool.write(input);
    tool.closeWriteChannel();
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

Shown TestKeyring::start(const QString& typed, const QString& busAddress)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An empty address keeps the inherited session bus, the one with_secret_service.sh started.
    if (!busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    QProcess step;
    step.setProcessEnvironment(environment);
    // A null typed passes no argument. Any other string, even an empty one, is passed as the
    // step's only argument.
    step.start(QStringLiteral(VELQUOR_KEYRING_STEP), typed.isNull() ? QStringList() : QStringList{typed});
    Shown shown;
    if (!step.waitForFinished(60000) || step.exitCode() != 0)
        return shown;
    shown.ran = true;
    // Lines are picked by prefix: for "password=s3", mid(9) skips the nine characters of
    // "password=" and leaves "s3"; "place=" has six. Any other line is ignored.
    for (const QString& line : QString::fromUtf8(step.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("password=")))
            shown.password = line.mid(9);
        else if (line.startsWith(QStringLiteral("place=")))
            shown.place = line.mid(6);
    }
    return shown;
}

void TestKeyring::storeInFile(const QString& password)
{
    QSettings file(settingsFile(), QSettings::IniFormat);
    file.setValue(QStringLiteral("Velquor/MSServer"), QStringLiteral("SRV01"));
    // MSServer is written too, so that movedFromTheSettingsFile can check that the move leaves the
    // other keys alone.
    file.setValue(QStringLiteral("Velquor/MSPassword"), password);
}

QVariant TestKeyring::inFile() const
{
    QSettings file(settingsFile(), QSettings::IniFormat);
    return file.value(QStringLiteral("Velquor/MSPassword"));
}

QString TestKeyring::inKeyring() const
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Velquor"),
                                                 QStringLiteral("user"), entryKey()});
    lookup.waitForFinished(20000);
    return lookup.exitCode() == 0 ? QString::fromUtf8(lookup.readAllStandardOutput()) : QStringLiteral("<none>");
}

void TestKeyring::storedAndReadBackAtStart()
{
    // ';', '=' and the trailing space must all come back unchanged, since the comparisons are
    // exact.
    const Shown first = start(QStringLiteral("s3;cr=t "));
    QVERIFY(first.ran);
    QCOMPARE(first.password, QString());
    QCOMPARE(first.place, kKeyring);
    QCOMPARE(inKeyring(), QStringLiteral("s3;cr=t "));
    QVERIFY(!inFile().isValid());

    // A second process with no argument proves that the password is read from the keyring at
    // start.
    const Shown second = start();
    QVERIFY(second.ran);
    QCOMPARE(second.password, QStringLiteral("s3;cr=t "));
    QCOMPARE(second.place, kKeyring);
    QVERIFY(!inFile().isValid());
}

void TestKeyring::movedFromTheSettingsFile()
{
    storeInFile(QStringLiteral("stored by an earlier version"));
    const Shown shown = start();
    QVERIFY(shown.ran);
    QCOMPARE(shown.password, QStringLiteral("stored by an earlier version"));
    QCOMPARE(shown.place, kKeyring);
    QCOMPARE(inKeyring(), QStringLiteral("stored by an earlier version"));
    QVERIFY(!inFile().isValid());
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Velquor/MSServer")).toString(),
             QStringLiteral("SRV01"));
}

void TestKeyring::fileKeepsItWithoutService()
{
    // A bare server: no session bus to ask at all.
    storeInFile(QStringLiteral("p1"));
    QElapsedTimer clock;
    clock.start();
    // No bus can be reached at this socket path; the 20 s bound below shows the step does not hang
    // waiting for one.
    const Shown shown = start(QStringLiteral("p2"), QStringLiteral("unix:path=/nonexistent/velquor-bus"));
    QVERIFY(shown.ran);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(shown.password, QStringLiteral("p1"));
    QCOMPARE(shown.place, kFile);
    QCOMPARE(inFile().toString(), QStringLiteral("p2"));
    QCOMPARE(inKeyring(), QStringLiteral("<none>"));
}

void TestKeyring::fileKeepsItWhenTheKeyringRefuses()
{
    // Locked, with no display for its prompt: the keyring refuses to store anything.
    QVERIFY(runTool(QStringLiteral("gdbus"),
                    {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                     "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                     "['/org/freedesktop/secrets/collection/login']"}));
    storeInFile(QStringLiteral("p1"));
    const Shown shown = start(QStringLiteral("p2"));
    // The unlock runs before any check, because a failing QVERIFY returns at once and would leave
    // the collection locked for later tests.
    const bool unlocked = runTool(QStringLiteral("gnome-keyring-daemon"),
                                  {"--unlock", "--replace", "--components=secrets"},
                                  qgetenv("VELQUOR_KEYRING_PASSWORD"));
    QVERIFY(shown.ran);
    QCOMPARE(shown.password, QStringLiteral("p1"));
    QCOMPARE(shown.place, kFile);
    QCOMPARE(inFile().toString(), QStringLiteral("p2"));
    QVERIFY(unlocked);
    QCOMPARE(inKeyring(), QStringLiteral("<none>"));
}

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
