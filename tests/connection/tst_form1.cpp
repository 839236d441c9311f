/*
 * Drives the connection window, Form1, through its public handlers and through real widget events,
 * and checks what it writes to the settings store, which boxes it raises, which pointer it shows
 * and what it asks of the change window. Each test gets a fresh settings store, a database file
 * with one table, a recording prompt object, a recording gateway and a new form. These are built
 * in init and torn down in cleanup in reverse order. The database path handed to the form decides
 * whether a connection works. Ending the program is replaced by a counter, so closing the window
 * can be observed without leaving the test run.
 */
#include "changewindowgateway.h"
#include "connectioncheck.h"
#include "failure.h"
#include "form1.h"
#include "guardedhandler.h"
#include "programend.h"
#include "recordingprompts.h"
#include "settingsstore.h"
#include "sqlitefixture.h"
#include "testenvironment.h"
#include "windowpointer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Texts the form is expected to show in its information box after a connection test;
// testConnection_data picks one per row.
const QString kSuccess = QStringLiteral("Connection successful.");
const QString kCouldNotConnect = QStringLiteral("Could not connect. Please check with your administrator.");

// Records each box like RecordingPrompts and lets a test look at the window while a box is up.
class ObservingPrompts : public RecordingPrompts {
public:
    // Called, when set, before the box is recorded, so a test can read the pointer and cursor at
    // the moment the box would be on screen.
    std::function<void()> whileShown;

    // Only information boxes are observed; other kinds of box go straight to RecordingPrompts
    // unchanged.
    void information(QWidget* parent, const QString& text, const QString& detail = QString()) override
    {
        if (whileShown)
            whileShown();
        RecordingPrompts::information(parent, text, detail);
    }
};

// Stands in for the change window and notes what "Next >" asks of it.
class RecordingGateway : public ChangeWindowGateway {
public:
    // mutable because tableCount is const yet must log its call; tests compare the list against
    // the exact expected order of calls.
    mutable QStringList calls;
    // Value tableCount returns; next sets it per row, and 0 lets tests check that tableListClick
    // is skipped.
    int tables = 1;
    bool failFill = false;
    // Set in init so fillTableList can inspect the form's pointer; while null, busyDuringFill
    // always comes out false.
    Form1* form = nullptr;
    bool busyDuringFill = false;

    void fillTableList() override
    {
        calls << QStringLiteral("fillTableList");
        // Records whether the form showed the busy pointer while the table list was being filled;
        // next expects it never did.
        busyDuringFill = form && form->pointer()->kind() == PointerKind::Busy;
        // Throwing Failure here lets next check that the form reports the error and still goes on
        // to tableCount and showWindow.
        if (failFill)
            throw Failure(QStringLiteral("The table catalogue could not be read."));
    }
    int tableCount() const override
    {
        calls << QStringLiteral("tableCount");
        return tables;
    }
    void tableListClick() override { calls << QStringLiteral("tableListClick"); }
    void showWindow() override { calls << QStringLiteral("showWindow"); }
};

// Returns the raw bytes of the settings file, or an empty array when it cannot be opened, so
// testConnection can compare the file byte for byte before and after.
QByteArray SettingsFileContent()
{
    QFile file(SettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartOnEmptyStore();
    void storedDetailsFillTheFields();
    void localConnectionFromStore_data();
    void localConnectionFromStore();
    void clickingTheCheckBoxSavesOnlyTheFlag();
    void encryptionFromStore_data();
    void encryptionFromStore();
    void newDetailsStayMandatoryAtTheNextStart();
    void encryptionChoicesAreSavedAndTravel();
    void typingSavesEveryCharacter_data();
    void typingSavesEveryCharacter();
    void focusSelectsAllText_data();
    void focusSelectsAllText();
    void closingEndsTheProgram();
    void testConnection_data();
    void testConnection();
    void next_data();
    void next();
    void connectAutomatically_data();
    void connectAutomatically();
    void hoverRules_data();
    void hoverRules();

private:
    // Looks the form's widgets up by object name; a null result means no such child, which
    // typingSavesEveryCharacter checks before use.
    QLineEdit* field(const char* name) const { return m_form->findChild<QLineEdit*>(QLatin1String(name)); }
    QCheckBox* check6() const { return m_form->findChild<QCheckBox*>(QStringLiteral("Check6")); }
    QCheckBox* check7() const { return m_form->findChild<QCheckBox*>(QStringLiteral("Check7")); }
    QComboBox* combo1() const { return m_form->findChild<QComboBox*>(QStringLiteral("Combo1")); }
    void fillFields(const ConnectionDetails& details);

    // Its path is handed to the form through the environment in initTestCase; the directory lives
    // as long as the test object.
    QTemporaryDir m_programFolder;  // empty: no hand pointer, no help picture
    std::unique_ptr<SqliteFixture> m_fixture;
    std::unique_ptr<ObservingPrompts> m_prompts;
    std::unique_ptr<RecordingGateway> m_gateway;
    std::unique_ptr<Form1> m_form;
    // Counts calls of the program-end action installed in initTestCase; reset to 0 before each
    // test.
    int m_endCalls = 0;
};

void TestForm1::initTestCase()
{
    // Runs once for the whole run, before any form is built, so every form sees the same driver
    // list, settings folder and program folder.
    SqliteFixture::InstallDriverList();
    UsePrivateSettingsFolder();
    qputenv("VELQUOR_PROGRAM_DIR", QFile::encodeName(m_programFolder.path()));
    // Replaces ending the program with a counter, so closingEndsTheProgram can see exactly one
    // call while the test process keeps running.
    SetProgramEndAction([this] { ++m_endCalls; });
}

void TestForm1::init()
{
    // Each test starts from an empty settings store and a program that is not ending, so stored
    // values from one test cannot leak into the next.
    ClearSettings();
    ResetProgramEnding();
    m_endCalls = 0;
    m_fixture = std::make_unique<SqliteFixture>();
    SqliteFixture::exec(m_fixture->databasePath(), {QStringLiteral("CREATE TABLE Customers (Name TEXT)")});
    m_prompts = std::make_unique<ObservingPrompts>();
    m_gateway = std::make_unique<RecordingGateway>();
    m_form = std::make_unique<Form1>();
    // The gateway needs the form to check its pointer, and the form is given the gateway before
    // any handler runs.
    m_gateway->form = m_form.get();
    m_form->setChangeWindow(m_gateway.get());
}

void TestForm1::cleanup()
{
    // Destroyed in reverse order of creation, so the form goes first while the gateway it was
    // given still exists.
    m_form.reset();
    m_gateway.reset();
    m_prompts.reset();
    m_fixture.reset();
}

void TestForm1::fillFields(const ConnectionDetails& details)
{
    field("Text1")->setText(details.server);
    field("Text9")->setText(details.port);
    field("Text2")->setText(details.userName);
    field("Text3")->setText(details.password);
    field("Text4")->setText(details.database);
    check6()->setChecked(details.localConnection);
    // Optional maps to index 1 and anything else to index 0, matching the item order checked in
    // encryptionChoicesAreSavedAndTravel.
    combo1()->setCurrentIndex(details.encryption == Encryption::Optional ? 1 : 0);
    check7()->setChecked(details.trustServerCertificate);
}

void TestForm1::firstStartOnEmptyStore()
{
    // Loads with nothing stored: the test expects only the port to get a value, and nothing
    // prompted or asked of the change window.
    m_form->Form_Load();
    QCOMPARE(field("Text9")->text(), QStringLiteral("1433"));
    for (const char* name : {"Text1", "Text2", "Text3", "Text4"})
        QCOMPARE(field(name)->text(), QString());
    QVERIFY(!check6()->isChecked());
    // Filling the port during loading counts as a change.
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    // Read straight from the ini file, which shows that the port value was saved, not only shown
    // in the field.
    QCOMPARE(file.value(QStringLiteral("Velquor/MSPort")).toString(), QStringLiteral("1433"));
    QVERIFY(m_gateway->calls.isEmpty());
    QVERIFY(m_prompts->calls().isEmpty());
}

void TestForm1::storedDetailsFillTheFields()
{
    // The server is stored with spaces around it to show that loading keeps them exactly as they
    // are.
    WriteSetting(QStringLiteral("MSServer"), QStringLiteral(" SRV01 "));
    WriteSetting(QStringLiteral("MSPort"), QString());
    WriteSetting(QStringLiteral("MSUser"), QStringLiteral("reader"));
    WriteSetting(QStringLiteral("MSDatabase"), QStringLiteral("Sales"));
    m_form->Form_Load();
    QCOMPARE(field("Text1")->text(), QStringLiteral(" SRV01 "));
    // A stored empty port stays empty.
    QCOMPARE(field("Text9")->text(), QString());
    QCOMPARE(field("Text2")->text(), QStringLiteral("reader"));
    // No password was stored, so the field stays empty; the next check shows the field hides what
    // is typed.
    QCOMPARE(field("Text3")->text(), QString());
    QCOMPARE(field("Text4")->text(), QStringLiteral("Sales"));
    QCOMPARE(field("Text3")->echoMode(), QLineEdit::Password);
    const ConnectionDetails details = m_form->details();
    QCOMPARE(details.server, QStringLiteral(" SRV01 "));
    QCOMPARE(details.port, QString());
    QCOMPARE(details.userName, QStringLiteral("reader"));
    QCOMPARE(details.database, QStringLiteral("Sales"));
    QVERIFY(!details.localConnection);
}

void TestForm1::localConnectionFromStore_data()
{
    QTest::addColumn<bool>("store");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("storedAfter");

    // Only the exact text "0" clears the box; any other stored text, even empty, "00" or " 0",
    // ticks it and is written back as "1".
    QTest::newRow("nothing stored") << false << QString() << false << QString();
    QTest::newRow("0 clears") << true << "0" << false << "0";
    QTest::newRow("1 ticks") << true << "1" << true << "1";
    QTest::newRow("yes ticks and is saved back as 1") << true << "yes" << true << "1";
    QTest::newRow("empty text ticks") << true << "" << true << "1";
    QTest::newRow("00 is not exactly 0") << true << "00" << true << "1";
    QTest::newRow("0 with a space is not exactly 0") << true << " 0" << true << "1";
}

void TestForm1::localConnectionFromStore()
{
    QFETCH(bool, store);
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, storedAfter);

    if (store)
        WriteSetting(QStringLiteral("Local Connection"), stored);
    m_form->Form_Load();
    QCOMPARE(check6()->isChecked(), ticked);
    QCOMPARE(m_form->details().localConnection, ticked);
    // With nothing stored, loading writes nothing back and the key reads as an empty string; with
    // anything stored the value ends up as "0" or "1".
    QCOMPARE(ReadSetting(QStringLiteral("Local Connection")), storedAfter);
}

void TestForm1::clickingTheCheckBoxSavesOnlyTheFlag()
{
    m_form->Form_Load();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // A real mouse click, so the box toggles and the form reacts as it would for a user.
    QTest::mouseClick(check6(), Qt::LeftButton);
    QVERIFY(check6()->isChecked());
    QCOMPARE(ReadSetting(QStringLiteral("Local Connection")), QStringLiteral("1"));
    // Ticking the box leaves the port field enabled and its text untouched; only the flag is
    // saved.
    QVERIFY(field("Text9")->isEnabled());
    QCOMPARE(field("Text9")->text(), QStringLiteral("1433"));
    QTest::mouseClick(check6(), Qt::LeftButton);
    QVERIFY(!check6()->isChecked());
    QCOMPARE(ReadSetting(QStringLiteral("Local Connection")), QStringLiteral("0"));
    QCOMPARE(ReadSetting(QStringLiteral("MSPort")), QStringLiteral("1433"));
}

void TestForm1::encryptionFromStore_data()
{
    QTest::addColumn<QString>("server");   // "MSServer"; null: not stored
    QTest::addColumn<QString>("encrypt");  // "Encrypt"; null: not stored
    QTest::addColumn<QString>("trust");    // "TrustServerCertificate"; null: not stored
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("encryptAfter");

    // The choice shown on load comes from Encrypt, read without regard to letter case, and, when
    // Encrypt is missing, from whether a non-empty server is stored; the shown text is written
    // back, so "OPTIONAL" becomes "Optional".
    QTest::newRow("first start: new details") << QString() << QString() << QString() << "Mandatory" << false
                                              << "Mandatory";
    // Stored by a version that had no choice: they connect as they always did.
    QTest::newRow("server stored by an earlier version") << "SRV01" << QString() << QString() << "Optional" << false
                                                         << "Optional";
    QTest::newRow("an empty server is no stored server") << "" << QString() << QString() << "Mandatory" << false
                                                         << "Mandatory";
    QTest::newRow("Mandatory stored") << "SRV01" << "Mandatory" << "0" << "Mandatory" << false << "Mandatory";
    QTest::newRow("Optional stored") << "SRV01" << "Optional" << "0" << "Optional" << false << "Optional";
    QTest::newRow("other letter case, saved back") << "SRV01" << "OPTIONAL" << "0" << "Optional" << false
                                                   << "Optional";
    // Text that is neither choice falls back to Mandatory and is saved as Mandatory.
    QTest::newRow("unknown text encrypts") << "SRV01" << "sometimes" << QString() << "Mandatory" << false
                                           << "Mandatory";
    // Trust is read apart from Encrypt, so these rows keep Encrypt at Mandatory to isolate the
    // flag.
    QTest::newRow("trust stored as 1") << "SRV01" << "Mandatory" << "1" << "Mandatory" << true << "Mandatory";
    // Giving up the certificate check takes the program's own "1".
    QTest::newRow("trust stored as yes") << "SRV01" << "Mandatory" << "yes" << "Mandatory" << false << "Mandatory";
    QTest::newRow("trust stored empty") << "SRV01" << "Mandatory" << "" << "Mandatory" << false << "Mandatory";
}

void TestForm1::encryptionFromStore()
{
    QFETCH(QString, server);
    QFETCH(QString, encrypt);
    QFETCH(QString, trust);
    QFETCH(QString, shown);
    QFETCH(bool, ticked);
    QFETCH(QString, encryptAfter);

    // Null columns leave the key absent, while empty strings are written, which is how rows tell
    // "not stored" from "stored empty".
    if (!server.isNull())
        WriteSetting(QStringLiteral("MSServer"), server);
    if (!encrypt.isNull())
        WriteSetting(QStringLiteral("Encrypt"), encrypt);
    if (!trust.isNull())
        WriteSetting(QStringLiteral("TrustServerCertificate"), trust);
    m_form->Form_Load();

    QCOMPARE(combo1()->currentText(), shown);
    QCOMPARE(check7()->isChecked(), ticked);
    QCOMPARE(ReadSetting(QStringLiteral("Encrypt")), encryptAfter);
    const ConnectionDetails details = m_form->details();
    // The details handed to a connection must match what the list shows, not only the stored text.
    QCOMPARE(details.encryption, shown == QLatin1String("Optional") ? Encryption::Optional : Encryption::Mandatory);
    QCOMPARE(details.trustServerCertificate, ticked);
}

void TestForm1::newDetailsStayMandatoryAtTheNextStart()
{
    m_form->Form_Load();
    // The first load already wrote Encrypt as Mandatory, so the server typed now is not taken as
    // an earlier version's store when the next form loads.
    QTest::keyClicks(field("Text1"), QStringLiteral("SRV01"));
    // Builds a second form as at a program restart; the gateway is attached before Form_Load as in
    // init.
    m_form.reset();
    m_form = std::make_unique<Form1>();
    m_form->setChangeWindow(m_gateway.get());
    m_form->Form_Load();
    QCOMPARE(field("Text1")->text(), QStringLiteral("SRV01"));
    QCOMPARE(combo1()->currentText(), QStringLiteral("Mandatory"));
}

void TestForm1::encryptionChoicesAreSavedAndTravel()
{
    m_form->Form_Load();
    // The list holds exactly two entries in this order, which fillFields and encryptionFromStore
    // rely on by index.
    QCOMPARE(combo1()->count(), 2);
    QCOMPARE(combo1()->itemText(0), QStringLiteral("Mandatory"));
    QCOMPARE(combo1()->itemText(1), QStringLiteral("Optional"));
    QCOMPARE(check7()->text(), QStringLiteral("Trust server certificate"));
    QVERIFY(!check7()->isChecked());

    // Each change is saved at once and shows in details(), with no load or button press in
    // between.
    combo1()->setCurrentIndex(1);
    QCOMPARE(ReadSetting(QStringLiteral("Encrypt")), QStringLiteral("Optional"));
    QCOMPARE(m_form->details().encryption, Encryption::Optional);
    check7()->setChecked(true);
    QCOMPARE(ReadSetting(QStringLiteral("TrustServerCertificate")), QStringLiteral("1"));
    QVERIFY(m_form->details().trustServerCertificate);
    combo1()->setCurrentIndex(0);
    check7()->setChecked(false);
    QCOMPARE(ReadSetting(QStringLiteral("Encrypt")), QStringLiteral("Mandatory"));
    // The trust flag is saved as "1" or "0", the same texts encryptionFromStore reads back.
    QCOMPARE(ReadSetting(QStringLiteral("TrustServerCertificate")), QStringLiteral("0"));
    const ConnectionDetails details = m_form->details();
    QCOMPARE(details.encryption, Encryption::Mandatory);
    QVERIFY(!details.trustServerCertificate);
}

void TestForm1::typingSavesEveryCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    // Each row pairs a field's object name with its settings key; the password is saved as typed
    // like the others.
    QTest::newRow("server") << "Text1" << "MSServer";
    QTest::newRow("port") << "Text9" << "MSPort";
    QTest::newRow("user name") << "Text2" << "MSUser";
    QTest::newRow("password, as typed") << "Text3" << "MSPassword";
    QTest::newRow("database") << "Text4" << "MSDatabase";
}

void TestForm1::typingSavesEveryCharacter()
{
    QFETCH(QString, name);
    QFETCH(QString, key);

    QLineEdit* edit = field(qPrintable(name));
    QVERIFY(edit);
    QString typed;
    // Types a, b and a space one key at a time and checks the store after every keystroke; the
    // trailing space shows that nothing is trimmed.
    for (const char c : {'a', 'b', ' '}) {
        QTest::keyClick(edit, c);
        typed += QLatin1Char(c);
        QCOMPARE(ReadSetting(key, QStringLiteral("<none>")), typed);
    }
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(ReadSetting(key, QStringLiteral("<none>")), QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // After three backspaces the key holds an empty string, not the default, so clearing a field
    // saves the empty text and keeps the key.
    QCOMPARE(ReadSetting(key, QStringLiteral("<none>")), QString());
}

void TestForm1::focusSelectsAllText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("previous");  // the control before it in the tab order
    QTest::addColumn<QString>("how");

    // Tab rows follow the tab order Check6, Text1, Text9, Text2, Text3, Text4; the other rows move
    // focus by mouse click and by setFocus from code.
    QTest::newRow("tab into server") << "Text1" << "Check6" << "tab";
    QTest::newRow("tab into port") << "Text9" << "Text1" << "tab";
    QTest::newRow("tab into user name") << "Text2" << "Text9" << "tab";
    QTest::newRow("tab into password") << "Text3" << "Text2" << "tab";
    QTest::newRow("tab into database") << "Text4" << "Text3" << "tab";
    // A click places the caret first; the whole text must still end up selected.
    QTest::newRow("click into server") << "Text1" << "Text4" << "click";
    QTest::newRow("click into database") << "Text4" << "Text1" << "click";
    QTest::newRow("focus given by the program") << "Text2" << "Text1" << "program";
}

void TestForm1::focusSelectsAllText()
{
    QFETCH(QString, name);
    QFETCH(QString, previous);
    QFETCH(QString, how);

    // Every field gets non-empty text, so selecting all can be told apart from selecting nothing.
    fillFields({QStringLiteral("SRV01"), QStringLiteral("1433"), QStringLiteral("Sales"), QStringLiteral("reader"),
                QStringLiteral("secret"), false});
    m_form->show();
    m_form->activateWindow();
    // Focus only moves between widgets of the active window, so the test waits for activation
    // before moving it.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    auto* before = m_form->findChild<QWidget*>(previous);
    before->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    QLineEdit* edit = field(qPrintable(name));
    // Clearing any selection left from earlier focus makes the final check depend only on the
    // focus change under test.
    edit->deselect();
    QVERIFY(!edit->hasFocus());

    if (how == QLatin1String("click"))
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
    else if (how == QLatin1String("tab"))
        QTest::keyClick(before, Qt::Key_Tab);
    else
        edit->setFocus(Qt::OtherFocusReason);
    // Lets queued events from the focus change run before the selection is checked.
    QCoreApplication::processEvents();
    QVERIFY(edit->hasFocus());
    // Together the checks need the selection to start at 0 and cover the whole text: for "SRV01"
    // that is start 0 and length 5.
    QCOMPARE(edit->selectedText(), edit->text());
    QCOMPARE(edit->selectionStart(), 0);
    QCOMPARE(edit->selectionLength(), int(edit->text().size()));
}

void TestForm1::closingEndsTheProgram()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // close() returning true means the close was accepted; the end action must have run exactly
    // once and the window must be hidden.
    QVERIFY(m_form->close());
    QCOMPARE(m_endCalls, 1);
    QVERIFY(ProgramEnding());
    QVERIFY(!m_form->isVisible());
}

void TestForm1::testConnection_data()
{
    QTest::addColumn<bool>("works");
    QTest::addColumn<QString>("message");

    // The fixture's own database file works; a path inside a folder that does not exist fails.
    QTest::newRow("database file") << true << kSuccess;
    QTest::newRow("database in a missing folder") << false << kCouldNotConnect;
}

void TestForm1::testConnection()
{
    QFETCH(bool, works);
    QFETCH(QString, message);

    // Only the database path differs between rows; the fixture builds the rest of the details from
    // it.
    const QString path = works ? m_fixture->databasePath() : m_fixture->databasePath(QStringLiteral("gone/x.db"));
    const ConnectionDetails details = SqliteFixture::detailsFor(path);
    fillFields(details);
    // Starting from the hand shows that the form sets the busy pointer for the test and afterwards
    // goes to the default pointer, not back to the hand.
    m_form->pointer()->set(PointerKind::Custom);  // the hand, as over the button just pressed
    // Snapshots the settings file and the open connection names, so the checks below can show the
    // test writes no settings and leaves no connection registered.
    const QByteArray settingsBefore = SettingsFileContent();
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();

    PointerKind kindWhileShown = PointerKind::Default;
    Qt::CursorShape shapeWhileShown = Qt::ArrowCursor;
    // Captured while the box is up: the busy pointer and the wait cursor must still be set at that
    // moment.
    m_prompts->whileShown = [&] {
        kindWhileShown = m_form->pointer()->kind();
        shapeWhileShown = m_form->cursor().shape();
    };
    m_form->PushButton5_Click();

    QCOMPARE(m_prompts->calls().size(), 1);
    const RecordingPrompts::Call box = m_prompts->calls().first();
    QCOMPARE(box.kind, RecordingPrompts::Kind::Information);
    QCOMPARE(box.text, message);
    if (works) {
        QCOMPARE(box.detail, QString());
    } else {
        QVERIFY(!box.detail.isEmpty());
        // The detail shown must be exactly what TryConnect gives for the same details.
        QCOMPARE(box.detail, TryConnect(details));  // the driver's reason
    }
    QCOMPARE(kindWhileShown, PointerKind::Busy);
    QCOMPARE(shapeWhileShown, Qt::WaitCursor);
    QCOMPARE(m_form->pointer()->kind(), PointerKind::Default);
    QCOMPARE(m_form->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore);
    QCOMPARE(SettingsFileContent(), settingsBefore);
    // Testing a connection must not touch the change window at all.
    QVERIFY(m_gateway->calls.isEmpty());
}

void TestForm1::next_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("databaseWorks");
    QTest::addColumn<int>("tables");
    QTest::addColumn<bool>("failFill");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("reportLine");  // 0: no error report
    QTest::addColumn<bool>("hidden");

    // The full call sequence when the connection works and at least one table is listed.
    const QStringList all{"fillTableList", "tableCount", "tableListClick", "showWindow"};
    // An exactly empty server stops Next before any connection, while one space counts as a
    // server; the last row expects one error report, yet the window is still hidden and shown.
    QTest::newRow("empty server does nothing") << "" << true << 1 << false << QStringList() << 0 << false;
    QTest::newRow("failing connection does nothing") << "localhost" << false << 1 << false << QStringList() << 0 << false;
    QTest::newRow("working connection") << "localhost" << true << 3 << false << all << 0 << true;
    QTest::newRow("a server of one space is not empty") << " " << true << 1 << false << all << 0 << true;
    QTest::newRow("no tables: no click")
        << "localhost" << true << 0 << false << QStringList{"fillTableList", "tableCount", "showWindow"} << 0 << true;
    QTest::newRow("failing table list is reported, the action goes on")
        << "localhost" << true << 0 << true << QStringList{"fillTableList", "tableCount", "showWindow"} << 104 << true;
}

void TestForm1::next()
{
    QFETCH(QString, server);
    QFETCH(bool, databaseWorks);
    QFETCH(int, tables);
    QFETCH(bool, failFill);
    QFETCH(QStringList, calls);
    QFETCH(int, reportLine);
    QFETCH(bool, hidden);

    ConnectionDetails details = SqliteFixture::detailsFor(
        databaseWorks ? m_fixture->databasePath() : m_fixture->databasePath(QStringLiteral("gone/x.db")));
    // The row's server text replaces the fixture's, so rows can try an empty or blank server
    // against a working database.
    details.server = server;
    fillFields(details);
    m_gateway->tables = tables;
    m_gateway->failFill = failFill;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    // Called directly, as the button's click handler.
    m_form->PushButton3_Click();

    QCOMPARE(m_gateway->calls, calls);
    QCOMPARE(m_form->isHidden(), hidden);
    // For every row, the gateway never saw the busy pointer during fillTableList.
    QVERIFY(!m_gateway->busyDuringFill);
    // Next never raises an information box, even when the connection fails; a failure either stops
    // it quietly or becomes an error report.
    QCOMPARE(m_prompts->count(RecordingPrompts::Kind::Information), 0);
    if (reportLine == 0) {
        QVERIFY(m_prompts->errorReports().isEmpty());
    } else {
        QCOMPARE(m_prompts->errorReports().size(), 1);
        const QString report = m_prompts->errorReports().first();
        QVERIFY(report.contains(QStringLiteral("Form1.PushButton3_Click ")));
        QVERIFY(report.contains(QStringLiteral("at line %1").arg(reportLine)));
        // The whole report must equal the text built from the thrown message, the handler location
        // and the row's reportLine, not merely contain them.
        QCOMPARE(report, ErrorReportText(QStringLiteral("The table catalogue could not be read."),
                                         HandlerLocation(QStringLiteral("Form1.PushButton3_Click")), reportLine));
    }
    // An error report during Next does not end the program.
    QCOMPARE(m_endCalls, 0);
}

void TestForm1::connectAutomatically_data()
{
    QTest::addColumn<QString>("emptyKey");  // the one stored detail left empty
    QTest::addColumn<bool>("attempted");

    // Loading connects on its own only when server, user name, password and database are all
    // stored non-empty; an empty port makes no difference.
    QTest::newRow("all four filled") << "" << true;
    QTest::newRow("empty port plays no part") << "MSPort" << true;
    QTest::newRow("empty password") << "MSPassword" << false;
    QTest::newRow("empty server") << "MSServer" << false;
    QTest::newRow("empty user name") << "MSUser" << false;
    QTest::newRow("empty database") << "MSDatabase" << false;
}

void TestForm1::connectAutomatically()
{
    QFETCH(QString, emptyKey);
    QFETCH(bool, attempted);

    // The embedded driver creates a missing database file when it connects: the file's
    // existence afterwards tells whether a connection was attempted at all.
    const QString path = m_fixture->databasePath(QStringLiteral("created-on-connect.db"));
    const ConnectionDetails details = SqliteFixture::detailsFor(path);
    WriteSetting(QStringLiteral("MSServer"), details.server);
    WriteSetting(QStringLiteral("MSPort"), details.port);
    WriteSetting(QStringLiteral("MSUser"), details.userName);
    WriteSetting(QStringLiteral("MSPassword"), details.password);
    WriteSetting(QStringLiteral("MSDatabase"), details.database);
    // Overwrites one key with an empty string, keeping it present, so the rule is about empty
    // values, not missing keys.
    if (!emptyKey.isEmpty())
        WriteSetting(emptyKey, QString());
    // With no tables, a successful automatic connection runs the sequence without tableListClick.
    m_gateway->tables = 0;
    // Shown before loading, so isHidden afterwards tells whether the form hid itself after
    // connecting.
    m_form->show();

    m_form->Form_Load();

    // The file appears only when a connection was tried with a database name set.
    QCOMPARE(QFileInfo::exists(path), attempted && emptyKey != QStringLiteral("MSDatabase"));
    const QStringList expected = attempted ? QStringList{"fillTableList", "tableCount", "showWindow"} : QStringList();
    QCOMPARE(m_gateway->calls, expected);
    QCOMPARE(m_form->isHidden(), attempted);
    QVERIFY(m_prompts->calls().isEmpty());
}

void TestForm1::hoverRules_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("point");  // inside the target; null for its centre
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");

    // PointerKind values travel as ints in the data table and are cast back in hoverRules.
    const int arrow = int(PointerKind::Default);
    const int busy = int(PointerKind::Busy);
    const int hand = int(PointerKind::Custom);
    // Over each push button the arrow turns into the hand, but a busy pointer is kept.
    for (const char* button : {"PushButton3", "PushButton4", "PushButton5"}) {
        QTest::addRow("hand over %s", button) << button << QPoint() << arrow << hand;
        QTest::addRow("hourglass stays over %s", button) << button << QPoint() << busy << busy;
    }
    // Text fields, the frame, the encryption list and the bare window turn the hand back into the
    // arrow; the trust box, the label and the local-connection box leave the pointer as it is.
    for (const char* text : {"Text1", "Text9", "Text2", "Text3", "Text4"})
        QTest::addRow("arrow over %s", text) << text << QPoint() << hand << arrow;
    QTest::newRow("arrow over the frame") << "Frame1" << QPoint(485, 188) << hand << arrow;
    QTest::newRow("arrow over the encryption list") << "Combo1" << QPoint() << hand << arrow;
    QTest::newRow("trust check box leaves the pointer") << "Check7" << QPoint() << hand << hand;
    QTest::newRow("arrow over the window") << "Form1" << QPoint(4, 225) << hand << arrow;
    QTest::newRow("label leaves the pointer") << "Label2" << QPoint() << hand << hand;
    QTest::newRow("check box leaves the pointer") << "Check6" << QPoint() << hand << hand;
    QTest::newRow("hourglass stays over a field") << "Text1" << QPoint() << busy << busy;
    QTest::newRow("hourglass stays over the window") << "Form1" << QPoint(4, 225) << busy << busy;
}

void TestForm1::hoverRules()
{
    QFETCH(QString, target);
    QFETCH(QPoint, point);
    QFETCH(int, start);
    QFETCH(int, expected);

    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The form has no child of its own name, so "Form1" selects the window itself.
    QWidget* over = target == QLatin1String("Form1") ? m_form.get() : m_form->findChild<QWidget*>(target);
    QVERIFY(over);
    // A null point stands for the centre of the target widget.
    if (point.isNull())
        point = over->rect().center();
    m_form->pointer()->set(PointerKind(start));
    // Moves the mouse inside the target so the form's hover handling runs; the pointer kind
    // afterwards is the result checked.
    QTest::mouseMove(over, point);
    QCoreApplication::processEvents();
    QCOMPARE(int(m_form->pointer()->kind()), expected);
}

// Creates the application object and runs every private slot, with init and cleanup around each
// test function.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
