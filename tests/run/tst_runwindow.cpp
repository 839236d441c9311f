#include "changewindow.h"
#include "changejournal.h"
#include "programend.h"
#include "recordingprompts.h"
#include "testenvironment.h"
#include "writelock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kPeople = "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, City TEXT)";
// Bounds every wait, so that a run that does not end fails instead of hanging.
constexpr int kRunLimitMs = 120000;

qlonglong Count(const QString& path, const QString& condition)
{
    return SqliteFixture::column(path, "SELECT count(*) FROM People WHERE " + condition).first().toLongLong();
}

QPushButton* Button(ChangeWindow& change, const char* name)
{
    return change.window.findChild<QPushButton*>(name);
}

// Waits until the threads of runs that were given up have ended (the lock they waited on is gone).
bool GivenUpRunsEnded()
{
    return QTest::qWaitFor([] { return ChangeWorker::abandonedRunning() == 0; }, kRunLimitMs);
}

}  // namespace

// What the change window shows while a run works and after it: the words beside the bar, Stop
// and closing that take effect within two seconds whatever the server does, "Save Change
// Log..." and "Undo Last Change" offered again after the program started anew.
class TestRunWindow : public QObject {
    Q_OBJECT

private:
    SqliteFixture m_fixture;
    int m_database = 0;

    // `rows` rows named "name-<Id>", or the given names.
    QString people(int rows, const QStringList& names = {})
    {
        const QString path = m_fixture.databasePath(QString("window%1.db").arg(++m_database));
        SqliteFixture::exec(path, {kPeople, QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                                    "WHERE x < %1) INSERT INTO People (Name, City) "
                                                    "SELECT 'name-' || x, 'oslo' FROM n")
                                                .arg(rows)});
        for (int i = 0; i < names.size(); ++i)
            SqliteFixture::execBound(path, "UPDATE People SET Name = ? WHERE Id = ?", {{names[i], i + 1}});
        return path;
    }

private slots:
    void initTestCase() { UsePrivateSettingsFolder(); }
    void init()
    {
        ClearSettings();
        ResetProgramEnding();
        SetProgramEndAction([] {});
        // Each test function starts without the change logs of the ones before.
        for (const QString& log : ChangeJournal::list(ChangeJournalFolder()))
            ChangeJournal::remove(log);
    }

    // Beside the bar: rows done of the rows counted, with the time left once there is an
    // estimate; the words change at least twice a second while the run works, and go at its end.
    void progressWords()
    {
        const QString path = people(1000000);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        auto* label = change.window.findChild<QLabel*>("Label1");
        QVERIFY(label);
        QList<std::pair<qint64, QString>> shown;
        QElapsedTimer clock;
        clock.start();
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (shown.isEmpty() || shown.last().second != label->text())
                shown.append({clock.elapsed(), label->text()});
        });
        watch.start(20);
        change.start();
        watch.stop();
        QCOMPARE(prompts.calls().last().text, QString("Done."));
        QCOMPARE(label->text(), QString());

        static const QRegularExpression words(QString::fromUtf8("^([0-9,]+) of 1,000,000 rows( · about [0-9]+ (s|min) left)?$"));
        QStringList texts;
        qint64 first = -1, last = -1, longestGap = 0, previousDone = 0;
        bool estimated = false;
        for (const auto& [at, text] : shown) {
            if (text.isEmpty())
                continue;
            const QRegularExpressionMatch match = words.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const qint64 done = match.captured(1).remove(',').toLongLong();
            QVERIFY2(done >= previousDone, qPrintable(text));
            previousDone = done;
            estimated = estimated || !match.captured(2).isEmpty();
            if (first >= 0)
                longestGap = qMax(longestGap, at - last);
            else
                first = at;
            last = at;
            texts << text;
        }
        qInfo("%lld texts in %lld ms, the longest without a change %lld ms", qlonglong(texts.size()), last - first, longestGap);
        QVERIFY2(texts.size() > 2, qPrintable("the words hardly changed during the run: " + texts.join(" | ")));
        QVERIFY2(last - first >= 2000, "the run was too short to tell");
        QVERIFY(estimated);
        QVERIFY2(texts.size() >= 2 * (last - first) / 1000, qPrintable(texts.join('\n')));
        // While a batch's UPDATE works no row is sent: the time left then changes each second,
        // and is shown every half second.
        QVERIFY2(longestGap <= 1600, qPrintable(QString::number(longestGap)));
    }

    // Stop while the batch waits on another connection's lock: "Stopped." within two seconds,
    // whether the driver ends the statement or the window gives it up; once the lock is gone no
    // row of that batch has changed.
    void stopWhileWaitingOnALock()
    {
        const QString path = people(500);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        WriteLock lock(path, "UPDATE People SET City = City WHERE Id = 1");
        QElapsedTimer sinceStop;
        qint64 untilStopped = -1;
        connect(&change.window, &Form2::progressSet, this, [&](double percent) {
            if (percent >= 99.5 && !sinceStop.isValid()) {
                // Every row is started: the batch goes out and waits on the lock.
                QTimer::singleShot(300, &change.window, [&] {
                    sinceStop.start();
                    QTest::mouseClick(Button(change, "PushButton1"), Qt::LeftButton);
                });
            }
        });
        prompts.onCall = [&](const RecordingPrompts::Call& call) {
            if (call.text.startsWith("Stopped.") && untilStopped < 0)
                untilStopped = sinceStop.elapsed();
        };
        change.start();
        qInfo("\"Stopped.\" %lld ms after Stop", untilStopped);
        QVERIFY(sinceStop.isValid());
        QVERIFY2(untilStopped >= 0 && untilStopped < 2000, qPrintable(QString::number(untilStopped)));
        QCOMPARE(prompts.calls().first().text, QString("Stopped. 0 rows were changed; the others keep their old text."));
        QCOMPARE(Button(change, "PushButton1")->text(), QString("Start Changing"));
        lock.release();
        QVERIFY(GivenUpRunsEnded());
        QCOMPARE(Count(path, "Name = 'name-' || Id"), 500);
        QVERIFY(!Button(change, "PushButton2")->isEnabled());
    }

    // Closing the program while the batch waits on a lock ends the run within two seconds.
    void closingWhileWaitingOnALock()
    {
        const QString path = people(500);
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        WriteLock lock(path, "UPDATE People SET City = City WHERE Id = 1");
        bool ended = false;
        SetProgramEndAction([&] { ended = true; });
        QElapsedTimer sinceClose;
        connect(&change.window, &Form2::progressSet, this, [&](double percent) {
            if (percent >= 99.5 && !sinceClose.isValid()) {
                QTimer::singleShot(300, &change.window, [&] {
                    sinceClose.start();
                    change.window.close();
                });
            }
        });
        change.start();
        const qint64 closing = sinceClose.elapsed();
        QVERIFY(ended);
        QVERIFY2(closing < 2000, qPrintable(QString::number(closing)));
        QVERIFY(prompts.calls().isEmpty());
        lock.release();
        QVERIFY(GivenUpRunsEnded());
        QCOMPARE(Count(path, "Name = 'name-' || Id"), 500);
    }

    // The program itself ends within two seconds of closing while a batch waits on a lock that
    // is never released, although the run's statement is still waiting then.
    void programEndsWhileWaitingOnALock()
    {
        const QString path = people(500);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.start(VELQUOR_CLOSING_HELPER, {path});
        QVERIFY(program.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return program.canReadLine() || program.state() == QProcess::NotRunning; },
                                kRunLimitMs));
        QCOMPARE(program.readLine().trimmed(), QByteArray("closing"));
        QElapsedTimer sinceClose;
        sinceClose.start();
        const bool ended = program.waitForFinished(10000);
        const qint64 closing = sinceClose.elapsed();
        if (!ended)
            program.kill();
        QVERIFY2(ended && closing < 2500, qPrintable(QString::number(closing)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(Count(path, "Name = 'name-' || Id"), 500);
    }

    // The change log of the last run as CSV: exactly the rows it changed, by key, quoted where
    // a field holds a comma, a quote or a line break; nothing is written when the user cancels.
    void saveChangeLog()
    {
        const QString path = people(4, {"anna", QString::fromUtf8("o'neil, \"jr\"\nii"), "BERT", QString::fromUtf8("émile")});
        RecordingPrompts prompts;
        ChangeWindow change(path);
        change.choose("People", "Name", "UPPER CASE");
        QVERIFY(!Button(change, "PushButton3")->isEnabled());
        change.start();
        QVERIFY(Button(change, "PushButton3")->isEnabled());

        QTemporaryDir folder;
        const QString target = folder.filePath("audit.csv");
        QString suggested;
        SetSaveFileChooser([&](QWidget*, const QString& name) {
            suggested = name;
            return target;
        });
        change.saveLog();
        SetSaveFileChooser({});
        QVERIFY2(QRegularExpression("/People-Name-[0-9]{8}-[0-9]{6}\\.csv$").match(suggested).hasMatch(), qPrintable(suggested));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QString::fromUtf8("Id,Old text,New text\r\n"
                                   "1,anna,ANNA\r\n"
                                   "2,\"o'neil, \"\"jr\"\"\nii\",\"O'NEIL, \"\"JR\"\"\nII\"\r\n"
                                   "4,émile,ÉMILE\r\n"));
        QCOMPARE(prompts.calls().size(), 1);  // "Done." only

        SetSaveFileChooser([](QWidget*, const QString&) { return QString(); });
        change.saveLog();
        SetSaveFileChooser({});
        QCOMPARE(prompts.calls().size(), 1);
    }

    // Started again, the program offers the undo of the last run for its table and field only,
    // and the undo puts back exactly its rows; a new run then replaces it.
    void undoAfterRestart()
    {
        const QString path = people(30);
        RecordingPrompts prompts;
        {
            ChangeWindow first(path);
            first.choose("People", "Name", "UPPER CASE");
            first.start();
            QCOMPARE(Count(path, "Name = 'NAME-' || Id"), 30);
        }
        SqliteFixture::exec(path, {"UPDATE People SET Name = 'edited' WHERE Id = 3"});
        prompts.clear();
        ChangeWindow again(path);
        again.choose("People", "City", "UPPER CASE");
        QVERIFY(!Button(again, "PushButton2")->isEnabled());
        QVERIFY(Button(again, "PushButton3")->isEnabled());
        again.choose("People", "Name", "lower case");
        QVERIFY(Button(again, "PushButton2")->isEnabled());
        again.undo();
        QCOMPARE(prompts.calls().last().text,
                 QString("Undone. 29 rows have their old text again. 1 rows had been changed since and were left alone."));
        QCOMPARE(Count(path, "Name = 'name-' || Id"), 29);
        // Done with: the log is gone, and nothing is offered after the next start either.
        QVERIFY(!Button(again, "PushButton2")->isEnabled());
        QVERIFY(!Button(again, "PushButton3")->isEnabled());
        ChangeWindow third(path);
        third.choose("People", "Name", "UPPER CASE");
        QVERIFY(!Button(third, "PushButton2")->isEnabled());

        // A run after a restart replaces the last change; it is offered after the next restart.
        third.choose("People", "City", "UPPER CASE");
        third.start();
        ChangeWindow fourth(path);
        fourth.choose("People", "City", "UPPER CASE");
        QVERIFY(Button(fourth, "PushButton2")->isEnabled());
        fourth.choose("People", "Name", "UPPER CASE");
        QVERIFY(!Button(fourth, "PushButton2")->isEnabled());
    }
};

QTEST_MAIN(TestRunWindow)
#include "tst_runwindow.moc"
