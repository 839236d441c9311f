/*
 * Exercises MessageBoxPrompts by letting it open real modal boxes, reading what each box shows and
 * pressing one of its buttons. It also checks that RecordingPrompts replaces the application-wide
 * prompts while it exists and restores them afterwards. ShowAndPress drives the box from a timer
 * because each prompt call blocks until its box closes.
 */
#include "prompts.h"
#include "recordingprompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Snapshot of a box's visible parts, filled inside the timer callback before the box is closed.
struct SeenBox {
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Waits for the modal box the action shows, notes what it looks like and presses `press`.
SeenBox ShowAndPress(const std::function<void()>& action, QMessageBox::StandardButton press)
{
    // The timer starts before action(), so its polls fire from inside the box's own event loop. A
    // box is found only once it is the active modal widget. After the click the box closes, action
    // returns, and seen holds the snapshot.
    SeenBox seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped first so that no later tick looks for another box or clicks again.
        poll.stop();
        seen = {box->windowTitle(), box->text(), box->detailedText(), box->icon(), box->standardButtons()};
        // button(press) is used without a check, so each test presses only a button that the
        // prompt is expected to show.
        box->button(press)->click();
    });
    poll.start();
    action();
    return seen;
}

} // namespace

class TestPrompts : public QObject {
    Q_OBJECT

private slots:
    void information();
    void question_data();
    void question();
    void errorReport();
    void recordingPromptsInstallThemselves();
};

void TestPrompts::information()
{
    MessageBoxPrompts prompts;
    const SeenBox box = ShowAndPress([&] { prompts.information(nullptr, QStringLiteral("Done."), QStringLiteral("more")); },
                                     QMessageBox::Ok);
    QCOMPARE(box.title, QStringLiteral("Velquor"));
    QCOMPARE(box.text, QStringLiteral("Done."));
    QCOMPARE(box.detail, QStringLiteral("more"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestPrompts::question_data()
{
    QTest::addColumn<int>("press");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
}

void TestPrompts::question()
{
    QFETCH(int, press);
    QFETCH(bool, expected);

    MessageBoxPrompts prompts;
    // Starts opposite to the expected answer so the comparison fails if the lambda never assigns
    // it.
    bool answer = !expected;
    const SeenBox box = ShowAndPress([&] { answer = prompts.question(nullptr, QStringLiteral("Open it?")); },
                                     QMessageBox::StandardButton(press));
    QCOMPARE(answer, expected);
    QCOMPARE(box.title, QStringLiteral("Velquor"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
}

void TestPrompts::errorReport()
{
    MessageBoxPrompts prompts;
    // The report text comes through verbatim, including its "\r\n", with a warning icon and only
    // an Ok button.
    const SeenBox box = ShowAndPress([&] { prompts.errorReport(nullptr, QStringLiteral("x\r\ny")); }, QMessageBox::Ok);
    QCOMPARE(box.title, QStringLiteral("Application Error"));
    QCOMPARE(box.text, QStringLiteral("x\r\ny"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestPrompts::recordingPromptsInstallThemselves()
{
    Prompts* real = &AppPrompts();
    // Outside any RecordingPrompts, the application prompts are the real message-box ones.
    QVERIFY(dynamic_cast<MessageBoxPrompts*>(real));
    {
        RecordingPrompts recording;
        QCOMPARE(&AppPrompts(), static_cast<Prompts*>(&recording));
        // Scripted answers are consumed in order, one per question.
        recording.scriptAnswers({true, false});
        QCOMPARE(AppPrompts().question(nullptr, QStringLiteral("a")), true);
        QCOMPARE(AppPrompts().question(nullptr, QStringLiteral("b")), false);
        // The script is used up: every further question is answered No.
        QCOMPARE(AppPrompts().question(nullptr, QStringLiteral("c")), false);
        AppPrompts().information(nullptr, QStringLiteral("d"), QStringLiteral("e"));
        // Questions are still recorded after the script runs out. texts() filters by kind, so the
        // information call is absent here, yet it is the last entry of calls().
        QCOMPARE(recording.texts(RecordingPrompts::Kind::Question), (QStringList{"a", "b", "c"}));
        QCOMPARE(recording.calls().last().detail, QStringLiteral("e"));
    }
    // Leaving the scope restores the previous prompts.
    QCOMPARE(&AppPrompts(), real);
}

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
