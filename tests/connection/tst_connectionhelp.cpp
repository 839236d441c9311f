/*
 * Checks the connection help in three ways: the exact text ConnectionHelpText returns, its split
 * into six paragraphs on pairs of carriage returns, and what ShowConnectionHelp does with the
 * answers scripted into RecordingPrompts, while RecordingLauncher catches any URL it opens. Each
 * test starts from cleared settings. The program folder comes from the VELQUOR_PROGRAM_DIR
 * environment variable, which init points at a temporary root and cleanup removes. The Form1 test
 * presses the form's help button and checks that the form's details, its pointer kind and the
 * settings file are unchanged afterwards.
 */
#include "buildconfig.h"
#include "connectionhelp.h"
#include "form1.h"
#include "recordinglauncher.h"
#include "recordingprompts.h"
#include "settingsstore.h"
#include "testenvironment.h"
#include "windowpointer.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

namespace {

// The help text put together piece by piece, each paragraph break two carriage returns.
QString ExpectedHelpText()
{
    // A lone carriage return, not CR LF; textHasSixParagraphs fails if any line feed appears.
    const QString cr = QString(QChar(13));
    const QStringList pieces{
        QStringLiteral("If you cannot establish connection to your MS SQL Server database with this program, please go to: "),
        cr + cr,
        QString::fromUtf8(kSqlToolDownloadUrl),
        cr + cr,
        QStringLiteral("Download and install the EMS SQL Manager 2005 Lite for SQL Server. Try to connect to "),
        QStringLiteral("the same database (with the same login information you are using here). This will determine if "),
        QStringLiteral("the login you are using is correct."),
        cr + cr,
        QStringLiteral("If you are using Microsoft SQL Server Express Edition and connecting locally, you may need to use"),
        cr + cr,
        QStringLiteral("localhost\\SQLEXPRESS"),
        cr + cr,
        QStringLiteral("for example, for Server."),
    };
    // The pieces are joined with nothing between them, so every space and break comes from the
    // pieces themselves.
    return pieces.join(QString());
}

} // namespace

class TestConnectionHelp : public QObject {
    Q_OBJECT

private slots:
    // Settings go to a folder private to the test run, set once before any test.
    void initTestCase() { UsePrivateSettingsFolder(); }
    void init();
    void cleanup() { qunsetenv("VELQUOR_PROGRAM_DIR"); }

    void textIsExact();
    void textHasSixParagraphs();
    void noEndsTheHelp();
    void yesOpensThePicture_data();
    void yesOpensThePicture();
    void helpButtonChangesNothing();

private:
    QTemporaryDir m_root;
};

void TestConnectionHelp::init()
{
    // Each test starts from empty settings, so values one test stores cannot reach the next.
    ClearSettings();
    // Points the program folder at the temporary root; yesOpensThePicture overrides this for each
    // row with a subfolder.
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_root.path()));
}

void TestConnectionHelp::textIsExact()
{
    const QString text = ConnectionHelpText();
    const QString expected = ExpectedHelpText();
    // The lengths are compared first and then each character, so a failure names the first index
    // that differs, which a whole-string compare would not show.
    QCOMPARE(text.size(), expected.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        QVERIFY2(text.at(i) == expected.at(i), qPrintable(QStringLiteral("differs at %1").arg(i)));
    // The URL constant must not be empty; otherwise both texts would agree even with nothing
    // between the breaks.
    QVERIFY(!QString::fromUtf8(kSqlToolDownloadUrl).isEmpty());
}

void TestConnectionHelp::textHasSixParagraphs()
{
    const QString text = ConnectionHelpText();
    QVERIFY(!text.contains(QLatin1Char('\n')));
    // Splitting on the double break gives six pieces: text at 0, the URL at 1, the joined
    // three-part text at 2, text at 3, the instance name at 4 and the closing phrase at 5.
    const QStringList paragraphs = text.split(QStringLiteral("\r\r"));
    QCOMPARE(paragraphs.size(), 6);
    // A lone carriage return or an empty piece would mean a break of one or three returns
    // somewhere in the text.
    for (const QString& paragraph : paragraphs)
        QVERIFY2(!paragraph.contains(QLatin1Char('\r')) && !paragraph.isEmpty(), qPrintable(paragraph));
    QCOMPARE(paragraphs.at(1), QString::fromUtf8(kSqlToolDownloadUrl));
    QCOMPARE(paragraphs.at(4), QStringLiteral("localhost\\SQLEXPRESS"));
    // Piece 1 keeps its trailing space just before the break.
    QVERIFY(paragraphs.at(0).endsWith(QStringLiteral("please go to: ")));
}

void TestConnectionHelp::noEndsTheHelp()
{
    RecordingPrompts prompts;
    RecordingLauncher launcher;
    // The single scripted answer is no to the question, so the help shows its information box,
    // asks once and stops.
    prompts.scriptAnswers({false});
    ShowConnectionHelp(nullptr);

    QCOMPARE(prompts.calls().size(), 2);
    QCOMPARE(prompts.calls().at(0).kind, RecordingPrompts::Kind::Information);
    QCOMPARE(prompts.calls().at(0).text, ExpectedHelpText());
    QCOMPARE(prompts.calls().at(1).kind, RecordingPrompts::Kind::Question);
    QCOMPARE(prompts.calls().at(1).text, QStringLiteral("Would you like to see an image of how I connect locally?"));
    // After a no, no picture is opened.
    QVERIFY(launcher.urls().isEmpty());
}

void TestConnectionHelp::yesOpensThePicture_data()
{
    QTest::addColumn<QString>("folder");  // under a temporary root

    // The rows cover spaces, '#' and '%', which carry meaning inside a URL, and non-Latin letters;
    // the final comparison shows that the local path comes back unchanged.
    QTest::newRow("plain folder") << "velquor";
    QTest::newRow("folder with spaces") << "Program Files/Velquor App";
    QTest::newRow("hash and percent in the path") << "a#b/100% sure";
    QTest::newRow("non-Latin folder") << QString::fromUtf8("Программы/Velquor");
}

void TestConnectionHelp::yesOpensThePicture()
{
    QFETCH(QString, folder);

    const QString programFolder = m_root.filePath(folder);
    QVERIFY(QDir().mkpath(programFolder));
    // Overrides the root set in init for this row only; cleanup unsets it afterwards.
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(programFolder));
    RecordingPrompts prompts;
    RecordingLauncher launcher;
    prompts.scriptAnswers({true});
    ShowConnectionHelp(nullptr);

    // A scripted yes must lead to the picture without any error box.
    QVERIFY(prompts.errorReports().isEmpty());
    QCOMPARE(prompts.count(RecordingPrompts::Kind::Question), 1);
    QCOMPARE(launcher.urls().size(), 1);
    const QUrl url = launcher.urls().first();
    QVERIFY(url.isValid());
    QVERIFY(url.isLocalFile());
    // The picture's path is the program folder with local-connection-example.jpg appended, and
    // toLocalFile must give that path back exactly, with any escapes undone.
    QCOMPARE(url.toLocalFile(), programFolder + QStringLiteral("/local-connection-example.jpg"));
}

void TestConnectionHelp::helpButtonChangesNothing()
{
    RecordingPrompts prompts;
    RecordingLauncher launcher;
    prompts.scriptAnswers({true});
    Form1 form;
    // A typed server and a custom pointer give state whose survival after the click can be
    // checked.
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("SRV01"));
    form.pointer()->set(PointerKind::Custom);
    QFile settings(SettingsFilePath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // The settings file's bytes are taken before the click, so any write the help makes to the
    // store would show as a difference.
    const QByteArray before = settings.readAll();
    settings.close();

    // Because the answer is yes, both the information box and the picture launch happen.
    form.PushButton4_Click();

    QCOMPARE(prompts.count(RecordingPrompts::Kind::Information), 1);
    QCOMPARE(launcher.urls().size(), 1);
    QCOMPARE(form.details().server, QStringLiteral("SRV01"));
    QCOMPARE(form.pointer()->kind(), PointerKind::Custom);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), before);
    // The boxes belong to the connection window.
    QCOMPARE(prompts.calls().first().parent, &form);
}

QTEST_MAIN(TestConnectionHelp)
#include "tst_connectionhelp.moc"
