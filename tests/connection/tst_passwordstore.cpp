/*
 * Checks PasswordStore's choice between keyring and settings file against ScriptedKeyring, a
 * Keyring whose reads and writes answer at once, fail, answer after lateMs, or never answer.
 * load() is driven by table rows giving the starting contents and replies, then checked for the
 * returned password, the place and both stores afterwards. Other tests drive save() and finish()
 * with late or failing writes, and the last one drives Form1, which uses the store through its
 * password field and label. Every test starts from cleared settings and a reset program ending.
 */
#include "form1.h"
#include "keyring.h"
#include "passwordstore.h"
#include "programend.h"
#include "recordingprompts.h"
#include "settingsstore.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A keyring that answers as the test says: at once, after a while, or never.
class ScriptedKeyring : public Keyring {
public:
    // Done and Fail call back at once, Late calls back after lateMs through a timer, and Never
    // drops the callback so the caller never hears back.
    enum class Reply { Done, Fail, Never, Late };

    Reply readReply = Reply::Done;
    Reply writeReply = Reply::Done;
    int lateMs = 50;
    // Entries keyed like EntryKey(); a write adds its entry only once its answer is Done.
    QMap<QString, QString> secrets;
    // Every read and write in call order, so tests can prove which writes were skipped.
    QStringList calls;
    // Late replies not yet delivered; mostInFlight keeps the peak to show how many writes
    // overlapped.
    int inFlight = 0;
    int mostInFlight = 0;

    void read(const QString& key, Done done) override
    {
        calls << QStringLiteral("read %1").arg(key);
        Answer answer;
        if (secrets.contains(key)) {
            answer.outcome = Outcome::Done;
            answer.secret = secrets.value(key);
        } else {
            answer.outcome = Outcome::NotFound;
        }
        reply(readReply, answer, std::move(done), {});
    }

    void write(const QString& key, const QString& secret, Done done) override
    {
        calls << QStringLiteral("write %1=%2").arg(key, secret);
        Answer answer;
        answer.outcome = Outcome::Done;
        reply(writeReply, answer, std::move(done), [this, key, secret] { secrets.insert(key, secret); });
    }

private:
    // keep holds the write's side effect. It runs only when the final outcome is Done, so a Fail
    // reply never changes secrets. For Late, the counter drops before done runs, so a test polling
    // inFlight sees 0 only after the answer has reached the caller.
    void reply(Reply how, Answer answer, Done done, std::function<void()> keep)
    {
        if (how == Reply::Fail) {
            answer.outcome = Outcome::Failed;
            answer.error = QStringLiteral("The collection is locked.");
        }
        if (how == Reply::Never)
            return;
        if (how == Reply::Late) {
            ++inFlight;
            mostInFlight = qMax(mostInFlight, inFlight);
            // The lambda holds this without a context object, so a test must let inFlight reach 0
            // before the keyring goes out of scope.
            QTimer::singleShot(lateMs, [this, answer, done, keep] {
                --inFlight;
                if (keep && answer.outcome == Outcome::Done)
                    keep();
                done(answer);
            });
            return;
        }
        if (keep && answer.outcome == Outcome::Done)
            keep();
        done(answer);
    }
};

// The settings key the store uses for the file copy, read and written through the settings
// helpers.
const QString kKey = QStringLiteral("MSPassword");

// The keyring entry of the test's private settings file.
QString EntryKey()
{
    // Built the same way as the store's key, so seeded secrets match its read; the calls list in
    // typingReachesTheKeyringOneWriteAtATime checks this.
    return QStringLiteral("MSPassword in ") + SettingsFilePath();
}

}  // namespace

// Where the password is kept: the keyring when it answers, the settings file otherwise, and
// nothing lost on the way from one to the other.
class TestPasswordStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UsePrivateSettingsFolder(); }
    void init()
    {
        ClearSettings();
        ResetProgramEnding();
    }

    void load_data();
    void load();
    void typingReachesTheKeyringOneWriteAtATime();
    void failedWriteKeepsTheLatestInTheFile_data();
    void failedWriteKeepsTheLatestInTheFile();
    void finishWaitsForTheWriteUnderWay_data();
    void finishWaitsForTheWriteUnderWay();
    void connectionWindowShowsThePlace();
};

void TestPasswordStore::load_data()
{
    QTest::addColumn<bool>("keyring");        // false: none at all
    QTest::addColumn<QString>("inKeyring");   // null: nothing there
    QTest::addColumn<QString>("inFile");      // null: no key in the file
    QTest::addColumn<int>("readReply");
    QTest::addColumn<int>("writeReply");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("keyringPlace");
    QTest::addColumn<QString>("fileAfter");   // null: no key left in the file
    QTest::addColumn<QString>("keyringAfter");

    // Replies are stored as ints in the rows and cast back in load().
    const int done = int(ScriptedKeyring::Reply::Done);
    const int fail = int(ScriptedKeyring::Reply::Fail);
    const int never = int(ScriptedKeyring::Reply::Never);
    QTest::newRow("kept in the keyring") << true << "k;1" << QString() << done << done << "k;1" << true << QString()
                                         << "k;1";
    QTest::newRow("nothing stored anywhere") << true << QString() << QString() << done << done << "" << true
                                             << QString() << QString();
    QTest::newRow("stored by an earlier version: moves") << true << QString() << "p1" << done << done << "p1" << true
                                                         << QString() << "p1";
    // The file's copy is the newer: a confirmed keyring write always takes it out of the file.
    QTest::newRow("file beats an older keyring copy") << true << "old" << "new" << done << done << "new" << true
                                                      << QString() << "new";
    QTest::newRow("empty password moves too") << true << QString() << "" << done << done << "" << true << QString()
                                              << "";
    // A refused or unanswered move leaves p1 in the file, keeps the file as the place and puts
    // nothing in the keyring.
    QTest::newRow("keyring refuses the move") << true << QString() << "p1" << done << fail << "p1" << false << "p1"
                                              << QString();
    QTest::newRow("locked keyring never answers the move") << true << QString() << "p1" << done << never << "p1"
                                                           << false << "p1" << QString();
    QTest::newRow("keyring absent") << true << QString() << QString() << fail << done << "" << false << QString()
                                    << QString();
    // The entry is only unreadable, not lost: k1 stays in the keyring while the store falls back
    // to an empty password in the file.
    QTest::newRow("locked keyring never answers the read") << true << "k1" << QString() << never << done << "" << false
                                                           << QString() << "k1";
    QTest::newRow("no keyring: the file as before") << false << QString() << "p1" << done << done << "p1" << false
                                                    << "p1" << QString();
}

void TestPasswordStore::load()
{
    QFETCH(bool, keyring);
    QFETCH(QString, inKeyring);
    QFETCH(QString, inFile);
    QFETCH(int, readReply);
    QFETCH(int, writeReply);
    QFETCH(QString, loaded);
    QFETCH(bool, keyringPlace);
    QFETCH(QString, fileAfter);
    QFETCH(QString, keyringAfter);

    ScriptedKeyring scripted;
    scripted.readReply = ScriptedKeyring::Reply(readReply);
    scripted.writeReply = ScriptedKeyring::Reply(writeReply);
    if (!inKeyring.isNull())
        scripted.secrets.insert(EntryKey(), inKeyring);
    if (!inFile.isNull())
        WriteSetting(kKey, inFile);

    // The duration bounds how long the store waits for the keyring. The Never rows prove it:
    // load() returns within 2 s although no answer comes. For the row with p1 in the file and Done
    // replies, load() returns p1, the write stores p1 in secrets and the key leaves the file.
    PasswordStore store(keyring ? &scripted : nullptr, 300ms);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(store.load(), loaded);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(store.place() == PasswordStore::Place::Keyring, keyringPlace);
    QCOMPARE(HasSetting(kKey), !fileAfter.isNull());
    // A null fileAfter means the key must be absent, and the read must then give a null string.
    QCOMPARE(ReadSetting(kKey), fileAfter.isNull() ? QString() : fileAfter);
    if (keyringAfter.isNull())
        QVERIFY(!scripted.secrets.contains(EntryKey()));
    else
        QCOMPARE(scripted.secrets.value(EntryKey()), keyringAfter);
}

void TestPasswordStore::typingReachesTheKeyringOneWriteAtATime()
{
    ScriptedKeyring scripted;
    scripted.writeReply = ScriptedKeyring::Reply::Late;
    PasswordStore store(&scripted, 2s);
    QCOMPARE(store.load(), QString());
    // The three saves run with no event loop in between, so "ab" is still waiting when "abc"
    // replaces it.
    for (const QString& typed : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")})
        store.save(typed);
    QTRY_COMPARE(scripted.secrets.value(EntryKey()), QStringLiteral("abc"));
    QTRY_COMPARE(scripted.inFlight, 0);
    // "ab" was overtaken while "a" was under way: only what is typed last needs to arrive.
    QCOMPARE(scripted.calls, (QStringList{"read " + EntryKey(), "write " + EntryKey() + "=a", "write " + EntryKey() + "=abc"}));
    // A peak of 1 shows the store holds back each write until the previous one answers.
    QCOMPARE(scripted.mostInFlight, 1);
    QVERIFY(!HasSetting(kKey));
    QCOMPARE(store.place(), PasswordStore::Place::Keyring);
}

void TestPasswordStore::failedWriteKeepsTheLatestInTheFile_data()
{
    QTest::addColumn<int>("writeReply");
    QTest::newRow("refused") << int(ScriptedKeyring::Reply::Fail);
    QTest::newRow("never answered") << int(ScriptedKeyring::Reply::Never);
}

void TestPasswordStore::failedWriteKeepsTheLatestInTheFile()
{
    QFETCH(int, writeReply);
    ScriptedKeyring scripted;
    PasswordStore store(&scripted, 200ms);
    QSignalSpy moved(&store, &PasswordStore::placeChanged);
    store.load();
    // Drops any signal load() gave, so the one counted below comes from the failed write.
    moved.clear();
    scripted.writeReply = ScriptedKeyring::Reply(writeReply);
    store.save(QStringLiteral("x1"));
    store.save(QStringLiteral("x12"));
    // With Never, the file gets x12 only after the 200 ms wait; QTRY keeps the event loop running
    // so that timer can fire.
    QTRY_COMPARE(ReadSetting(kKey), QStringLiteral("x12"));
    QCOMPARE(store.place(), PasswordStore::Place::SettingsFile);
    QCOMPARE(moved.size(), 1);
    // From then on the file, as before.
    store.save(QStringLiteral("x123"));
    // No QTRY: once the place is the file, a save writes it at once.
    QCOMPARE(ReadSetting(kKey), QStringLiteral("x123"));
}

void TestPasswordStore::finishWaitsForTheWriteUnderWay_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("answer within the wait") << 50 << true;
    // 1500 ms is past the store's 300 ms wait, so finish() gives up and writes "last" to the file.
    QTest::newRow("answer after the wait") << 1500 << false;
}

void TestPasswordStore::finishWaitsForTheWriteUnderWay()
{
    QFETCH(int, lateMs);
    QFETCH(bool, confirmed);
    ScriptedKeyring scripted;
    PasswordStore store(&scripted, 300ms);
    store.load();
    scripted.writeReply = ScriptedKeyring::Reply::Late;
    scripted.lateMs = lateMs;
    store.save(QStringLiteral("last"));
    store.finish();
    QCOMPARE(HasSetting(kKey), !confirmed);
    if (!confirmed)
        QCOMPARE(ReadSetting(kKey), QStringLiteral("last"));
    QCOMPARE(store.place() == PasswordStore::Place::Keyring, confirmed);
    // A late answer changes nothing: the file keeps what it was given.
    QTRY_COMPARE_WITH_TIMEOUT(scripted.inFlight, 0, 3000);
    QCOMPARE(HasSetting(kKey), !confirmed);
}

void TestPasswordStore::connectionWindowShowsThePlace()
{
    RecordingPrompts prompts;
    SetProgramEndAction([] {});
    ScriptedKeyring scripted;
    scripted.secrets.insert(EntryKey(), QStringLiteral("from keyring"));
    Form1 form(&scripted);
    auto* label = form.findChild<QLabel*>(QStringLiteral("Label6"));
    auto* password = form.findChild<QLineEdit*>(QStringLiteral("Text3"));
    // Before FillFieldsFromStore the label shows the file as the place.
    QCOMPARE(label->text(), QStringLiteral("Password kept in the settings file"));
    form.FillFieldsFromStore();
    QCOMPARE(password->text(), QStringLiteral("from keyring"));
    QCOMPARE(label->text(), QStringLiteral("Password kept in the desktop's keyring"));
    QCOMPARE(form.details().password, QStringLiteral("from keyring"));

    scripted.writeReply = ScriptedKeyring::Reply::Late;
    QTest::keyClicks(password, QStringLiteral("!"));
    EndProgram();  // the write under way is waited for
    QCOMPARE(scripted.secrets.value(EntryKey()), QStringLiteral("from keyring!"));
    QVERIFY(!HasSetting(kKey));

    ResetProgramEnding();
    scripted.writeReply = ScriptedKeyring::Reply::Fail;
    // setText changes the field, which goes through the same save path as typing; the refused
    // write puts the text in the file and switches the label back.
    password->setText(QStringLiteral("typed"));
    QCOMPARE(ReadSetting(kKey), QStringLiteral("typed"));
    QCOMPARE(label->text(), QStringLiteral("Password kept in the settings file"));
}

QTEST_MAIN(TestPasswordStore)
#include "tst_passwordstore.moc"
