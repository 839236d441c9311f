/*
 * Checks that a GuardedHandler runs each numbered step of a handler, catches whatever the step
 * throws, and passes one error report per failure to the prompts that RecordingPrompts installs
 * while it lives. Report text is compared twice: once as ErrorReportText builds it directly, and
 * once as the prompts receive it from a failing step, so the two must agree. The tests also show
 * that the guard counts failures, carries on with later steps after one fails, and treats a
 * condition that throws as true.
 */
#include "buildconfig.h"
#include "failure.h"
#include "guardedhandler.h"
#include "recordingprompts.h"

#include <QWidget>
#include <QtTest>

#include <stdexcept>

namespace {

// Every expected report ends with this sentence, after the "\r\r" separator, so it is built once
// here and appended to each expected string.
const QString kSupportSentence = QStringLiteral("Please email screenshot of this message to ") + QString::fromUtf8(kSupportEmail);

} // namespace

class TestGuardedHandler : public QObject {
    Q_OBJECT

private slots:
    void reportText_data();
    void reportText();
    void failureKinds_data();
    void failureKinds();
    void failedStepIsReportedAndLaterStepsRun();
    void everyFailingStepGivesItsOwnReport();
    void conditions_data();
    void conditions();
};

void TestGuardedHandler::reportText_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");

    // Expected layout: the description, "\r\n", then "in " with the handler location, " at line "
    // and the number, then "\r\r", then the support sentence.
    QTest::newRow("Next, step 104")
        << "Invalid object name 'T'." << "Form1.PushButton3_Click" << 104
        << "Invalid object name 'T'.\r\nin Corvelle11/7/2013.Form1.PushButton3_Click at line 104\r\r" + kSupportSentence;
    // An empty description leaves the first line of the report empty.
    QTest::newRow("empty description")
        << "" << "Form2.PushButton5_Click" << 100
        << "\r\nin Corvelle11/7/2013.Form2.PushButton5_Click at line 100\r\r" + kSupportSentence;
}

void TestGuardedHandler::reportText()
{
    QFETCH(QString, description);
    QFETCH(QString, handler);
    QFETCH(int, line);
    QFETCH(QString, expected);

    // The same expected text must come from direct formatting and from a real failing step, so the
    // formatter and the guard cannot drift apart.
    QCOMPARE(ErrorReportText(description, HandlerLocation(handler), line), expected);

    // Declared before the guard so that the report the step raises reaches the recording and no
    // real message box opens.
    RecordingPrompts prompts;
    QWidget parent;
    GuardedHandler guard(handler, &parent);
    guard.step(line, [&] { throw Failure(description); });
    QCOMPARE(prompts.errorReports(), QStringList{expected});
    // The parent given to the guard must reach the prompt call unchanged.
    QCOMPARE(prompts.calls().first().parent, &parent);
}

void TestGuardedHandler::failureKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("firstLine");

    QTest::newRow("Failure gives its description") << 0 << "Login failed for user 'sa'.";
    QTest::newRow("standard exception gives what()") << 1 << "bad thing";
    QTest::newRow("anything else gives an empty line") << 2 << "";
}

void TestGuardedHandler::failureKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, firstLine);

    RecordingPrompts prompts;
    GuardedHandler guard(QStringLiteral("Form1.PushButton5_Click"), nullptr);
    // kind selects what is thrown: 0 a Failure, 1 a std::exception subclass, 2 a plain int. Each
    // must be caught by the guard and reported once, and step must return false.
    const bool ran = guard.step(102, [kind] {
        if (kind == 0)
            throw Failure(QStringLiteral("Login failed for user 'sa'."));
        if (kind == 1)
            throw std::runtime_error("bad thing");
        throw 42;
    });
    QVERIFY(!ran);
    QCOMPARE(prompts.errorReports().size(), 1);
    // Only the text before the first "\r\n" is compared, which is the description line produced by
    // the thrown kind.
    QCOMPARE(prompts.errorReports().first().section(QStringLiteral("\r\n"), 0, 0), firstLine);
}

void TestGuardedHandler::failedStepIsReportedAndLaterStepsRun()
{
    RecordingPrompts prompts;
    GuardedHandler guard(QStringLiteral("Form2.PushButton1_Click"), nullptr);
    QList<int> ran;
    // Steps 100 to 110 run in twos and only 102 throws. Each step returns false exactly when it
    // failed, and that failure does not stop the loop, so ran ends as 100, 104, 106, 108, 110.
    for (int line = 100; line <= 110; line += 2) {
        const bool succeeded = guard.step(line, [&ran, line] {
            if (line == 102)
                throw Failure(QStringLiteral("boom"));
            ran.append(line);
        });
        QCOMPARE(succeeded, line != 102);
    }
    QCOMPARE(ran, (QList<int>{100, 104, 106, 108, 110}));
    QCOMPARE(guard.failures(), 1);
    QCOMPARE(prompts.errorReports().size(), 1);
    // The report names the failing step's line, 102, and not the line of the last step run.
    QVERIFY(prompts.errorReports().first().contains(QStringLiteral("Form2.PushButton1_Click at line 102\r\r")));
}

void TestGuardedHandler::everyFailingStepGivesItsOwnReport()
{
    RecordingPrompts prompts;
    GuardedHandler guard(QStringLiteral("Form1.PushButton3_Click"), nullptr);
    guard.step(102, [] { throw Failure(QStringLiteral("first")); });
    guard.step(104, [] { throw Failure(QStringLiteral("second")); });
    // The failure count accumulates across steps, and each report keeps its own description and
    // line, in call order.
    QCOMPARE(guard.failures(), 2);
    const QStringList reports = prompts.errorReports();
    QCOMPARE(reports.size(), 2);
    QVERIFY(reports[0].startsWith(QStringLiteral("first\r\n")) && reports[0].contains(QStringLiteral("at line 102")));
    QVERIFY(reports[1].startsWith(QStringLiteral("second\r\n")) && reports[1].contains(QStringLiteral("at line 104")));
}

void TestGuardedHandler::conditions_data()
{
    QTest::addColumn<int>("outcome"); // 0 false, 1 true, 2 fails
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("reports");

    QTest::newRow("false condition") << 0 << false << 0;
    QTest::newRow("true condition") << 1 << true << 0;
    // A failure while testing goes on into the then-part.
    QTest::newRow("failing condition counts as true") << 2 << true << 1;
}

void TestGuardedHandler::conditions()
{
    QFETCH(int, outcome);
    QFETCH(bool, expected);
    QFETCH(int, reports);

    RecordingPrompts prompts;
    GuardedHandler guard(QStringLiteral("Form1.PushButton3_Click"), nullptr);
    // test() returns the condition's value. When the condition throws, it reports and counts the
    // failure and returns true, so outcome 2 gives true with one report.
    const bool holds = guard.test(106, [outcome]() -> bool {
        if (outcome == 2)
            throw Failure(QStringLiteral("Cannot count the tables"));
        return outcome == 1;
    });
    QCOMPARE(holds, expected);
    QCOMPARE(prompts.errorReports().size(), reports);
    QCOMPARE(guard.failures(), reports);
}

QTEST_MAIN(TestGuardedHandler)
#include "tst_guardedhandler.moc"
